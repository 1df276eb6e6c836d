# Every subsystem folder is an object library made of the sources it holds,
# so adding a file to a folder needs no change to the build files.
#
# Calls go one way between layers:
#   platform <- foundation <- boardcomm <-> touch/qtuio <- app/settings/tools/factory
# The build holds the sources to it. Each layer gets an include folder in the
# build tree holding links to the source folders it may include and no
# others, and its object libraries see that folder instead of the source
# root: `#include "touch/..."` in foundation/ does not compile. Each folder
# is compiled against the packages its own sources include, no more.

set(TAVIMO_LAYERS platform foundation device ui)
set(TAVIMO_LAYER_platform_FOLDERS platform)
set(TAVIMO_LAYER_foundation_FOLDERS platform foundation)
set(TAVIMO_LAYER_device_FOLDERS platform foundation boardcomm touch qtuio)
set(TAVIMO_LAYER_ui_FOLDERS platform foundation boardcomm touch qtuio app settings tools factory)

# Made at every configure, so a folder added to a layer's list appears.
foreach(layer IN LISTS TAVIMO_LAYERS)
  set(dir ${CMAKE_BINARY_DIR}/layers/${layer})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  foreach(folder IN LISTS TAVIMO_LAYER_${layer}_FOLDERS)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
  endforeach()
  set(TAVIMO_LAYER_${layer}_INCLUDE ${dir})
endforeach()

# The packages each object library was compiled against; a combined library
# links their union.
define_property(TARGET PROPERTY TAVIMO_PACKAGES
  BRIEF_DOCS "Packages the sources of a subsystem folder include"
  FULL_DOCS "Packages the sources of a subsystem folder include")

# tavimo_object_library(<target> <folder> LAYER <layer> [PACKAGES <targets>...] [EXCLUDE <files>...])
function(tavimo_object_library name folder)
  cmake_parse_arguments(ARG "" "LAYER" "EXCLUDE;PACKAGES" ${ARGN})
  if(NOT ARG_LAYER OR NOT folder IN_LIST TAVIMO_LAYER_${ARG_LAYER}_FOLDERS)
    message(FATAL_ERROR "${folder} is not a folder of layer '${ARG_LAYER}'")
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${folder}/*.cpp
    ${CMAKE_SOURCE_DIR}/${folder}/*.c
    ${CMAKE_SOURCE_DIR}/${folder}/*.h
    ${CMAKE_SOURCE_DIR}/${folder}/*.qrc
    ${CMAKE_SOURCE_DIR}/${folder}/*.ui)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(NOT srcs)
    # An empty folder still gets a target so the combine step stays simple.
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} OBJECT ${srcs})
  target_include_directories(${name} PRIVATE ${TAVIMO_LAYER_${ARG_LAYER}_INCLUDE})
  target_link_libraries(${name} PRIVATE ${ARG_PACKAGES})
  set_target_properties(${name} PROPERTIES TAVIMO_PACKAGES "${ARG_PACKAGES}")
endfunction()

# tavimo_combine(<target> LAYER <layer> <object libraries>...): one static
# library of the object libraries; what links it sees the headers of <layer>
# and links the packages of its parts.
function(tavimo_combine name)
  cmake_parse_arguments(ARG "" "LAYER" "" ${ARGN})
  set(objs "")
  set(packages "")
  foreach(lib IN LISTS ARG_UNPARSED_ARGUMENTS)
    list(APPEND objs $<TARGET_OBJECTS:${lib}>)
    get_target_property(p ${lib} TAVIMO_PACKAGES)
    if(p)
      list(APPEND packages ${p})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  add_library(${name} STATIC ${objs})
  target_include_directories(${name} INTERFACE ${TAVIMO_LAYER_${ARG_LAYER}_INCLUDE})
  target_link_libraries(${name} PUBLIC ${packages})
endfunction()

# tavimo_layer_probe(<target> <layer> <header>): an object library, built only
# when asked for, that includes <header> with the include folders of <layer>.
# The test suite builds these to show a wrong-way include fails to compile.
function(tavimo_layer_probe name layer header)
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/layer_probe.cpp)
  target_include_directories(${name} PRIVATE ${TAVIMO_LAYER_${layer}_INCLUDE})
  target_compile_definitions(${name} PRIVATE TAVIMO_PROBE_HEADER="${header}")
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()
