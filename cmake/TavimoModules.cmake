# Every subsystem folder is an object library made of the sources it holds,
# so adding a file to a folder needs no change to the build files.
#
# Calls go one way between layers:
#   platform <- foundation <- touch/qtuio <- boardcomm <- app/settings/tools/factory
# Board communication feeds the pointer pipeline (touch/, qtuio/) and calls
# down into it; what the pipeline needs back from the boards goes through
# hooks board communication installs (touch/board_hooks.h).
# The build holds the sources to it. Each layer gets an include folder in the
# build tree holding links to the source folders it may include and no
# others, and its object libraries see that folder instead of the source
# root: `#include "touch/..."` in foundation/ does not compile. Each folder
# is compiled against the packages its own sources include, no more.
#
# The include folders alone leave three ways round them, and checks close
# each:
# - a quoted include is first looked for beside the including file, so
#   "../touch/x.h" would reach past them: every build refuses an include path
#   that leaves its folder (tavimo_include_check);
# - a header is only ever compiled by the files including it, so a lower
#   header including a higher one would pass while only higher layers use it:
#   the test suite compiles every header on its own with its own layer's
#   include folder (tavimo_header_check);
# - a function declared by hand needs no include, and everything ends in one
#   static core: the test suite links each lower layer's objects on their own
#   with its packages, where a call upwards stays undefined
#   (tavimo_link_check).

set(TAVIMO_LAYERS platform foundation pointer device ui)
set(TAVIMO_LAYER_platform_FOLDERS platform)
set(TAVIMO_LAYER_foundation_FOLDERS platform foundation)
set(TAVIMO_LAYER_pointer_FOLDERS platform foundation touch qtuio)
set(TAVIMO_LAYER_device_FOLDERS platform foundation touch qtuio boardcomm)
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
define_property(TARGET PROPERTY TAVIMO_LAYER
  BRIEF_DOCS "Layer of a subsystem folder's object library"
  FULL_DOCS "Layer of a subsystem folder's object library")
define_property(TARGET PROPERTY TAVIMO_FOLDER
  BRIEF_DOCS "Source folder of a subsystem folder's object library"
  FULL_DOCS "Source folder of a subsystem folder's object library")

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
  set_target_properties(${name} PROPERTIES TAVIMO_PACKAGES "${ARG_PACKAGES}"
    TAVIMO_LAYER ${ARG_LAYER} TAVIMO_FOLDER ${folder})
  set_property(GLOBAL APPEND PROPERTY TAVIMO_LAYER_${ARG_LAYER}_LIBRARIES ${name})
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

# tavimo_include_check(<target> FOLDERS <folders>... [SKIP <folders>...]): a
# target of the default build that refuses, in every C and C++ source under
# <folders> (except under SKIP), an include path leaving the file's folder or
# an absolute one, naming the file and line (cmake/check_includes.cmake).
function(tavimo_include_check name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;SKIP" ${ARGN})
  set(globs "")
  foreach(folder IN LISTS ARG_FOLDERS)
    foreach(ext h hpp c cpp inc)
      list(APPEND globs ${CMAKE_SOURCE_DIR}/${folder}/*.${ext})
    endforeach()
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${globs})
  string(REPLACE ";" "," folders "${ARG_FOLDERS}")
  string(REPLACE ";" "," skips "${ARG_SKIP}")
  set(stamp ${CMAKE_BINARY_DIR}/layer_checks/${name}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DFOLDERS=${folders} -DSKIP=${skips}
            -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking that includes stay inside their folders"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${stamp})
endfunction()

# tavimo_header_check(<target> <object library> [HEADERS <files>...]): an
# object library, built only when asked for, of one generated translation
# unit per header of the object library's folder (or per given header),
# compiled with the include folder of that folder's layer and its packages,
# nothing else. A header that needs a higher layer, or anything it does not
# include itself, fails here.
function(tavimo_header_check name lib)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  get_target_property(layer ${lib} TAVIMO_LAYER)
  get_target_property(folder ${lib} TAVIMO_FOLDER)
  get_target_property(packages ${lib} TAVIMO_PACKAGES)
  if(ARG_HEADERS)
    set(headers ${ARG_HEADERS})
  else()
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  endif()
  set(dir ${CMAKE_BINARY_DIR}/layer_checks/${name})
  set(tus "")
  foreach(h IN LISTS headers)
    get_filename_component(h ${h} ABSOLUTE)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${h})
    # A header of the folder is named as its users name it, through the
    # layer's include folder; a header from elsewhere by its full path.
    if(rel MATCHES "^${folder}/")
      set(spelled ${rel})
    else()
      set(spelled ${h})
    endif()
    string(MAKE_C_IDENTIFIER ${rel} id)
    set(tu ${dir}/${id}.cpp)
    # Rewritten only when its text changes, so a configure rebuilds nothing.
    file(CONFIGURE OUTPUT ${tu} CONTENT "#include \"${spelled}\"\n")
    list(APPEND tus ${tu})
  endforeach()
  # Units of headers since removed would only confuse a reader of the folder.
  file(GLOB stale ${dir}/*.cpp)
  if(tus)
    list(REMOVE_ITEM stale ${tus})
  endif()
  if(stale)
    file(REMOVE ${stale})
  endif()
  if(NOT tus)
    set(tus ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${tus})
  target_include_directories(${name} PRIVATE ${TAVIMO_LAYER_${layer}_INCLUDE})
  if(packages)
    target_link_libraries(${name} PRIVATE ${packages})
  endif()
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()

# tavimo_link_check(<target> <layer> [SOURCES <files>...]): an executable,
# built only when asked for, of the objects of <layer> and every layer below
# it, linked with their packages only (plus SOURCES). A symbol they use but
# only a higher layer defines stays undefined, and the linker names it and
# the object using it.
function(tavimo_link_check name layer)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  if(NOT layer IN_LIST TAVIMO_LAYERS)
    message(FATAL_ERROR "'${layer}' is not a layer")
  endif()
  set(objs "")
  set(packages "")
  foreach(l IN LISTS TAVIMO_LAYERS)
    get_property(libs GLOBAL PROPERTY TAVIMO_LAYER_${l}_LIBRARIES)
    foreach(lib IN LISTS libs)
      list(APPEND objs $<TARGET_OBJECTS:${lib}>)
      get_target_property(p ${lib} TAVIMO_PACKAGES)
      if(p)
        list(APPEND packages ${p})
      endif()
    endforeach()
    if(l STREQUAL layer)
      break()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  add_executable(${name} EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/layer_link_main.cpp ${ARG_SOURCES} ${objs})
  target_include_directories(${name} PRIVATE ${TAVIMO_LAYER_${layer}_INCLUDE})
  target_link_libraries(${name} PRIVATE ${packages})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()
