# Every subsystem folder is an object library made of the sources it holds,
# so adding a file to a folder needs no change to the build files.

set(TAVIMO_COMMON_LIBS
  Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::Xml
  Threads::Threads PkgConfig::LIBUSB PkgConfig::XLIBS PkgConfig::UDEV
  PkgConfig::ARCHIVE PkgConfig::CURL PkgConfig::SODIUM PkgConfig::QRENCODE
  oscpack::oscpack ${CMAKE_DL_LIBS})

set(TAVIMO_OBJECT_LIBS "")

function(tavimo_object_library name folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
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
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PUBLIC TAVIMO_BUILD_DATE="${TAVIMO_BUILD_DATE}")
  target_link_libraries(${name} PUBLIC ${TAVIMO_COMMON_LIBS})
endfunction()

function(tavimo_combine name)
  set(objs "")
  foreach(lib IN LISTS ARGN)
    list(APPEND objs $<TARGET_OBJECTS:${lib}>)
  endforeach()
  add_library(${name} STATIC ${objs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PUBLIC TAVIMO_BUILD_DATE="${TAVIMO_BUILD_DATE}")
  target_link_libraries(${name} PUBLIC ${TAVIMO_COMMON_LIBS})
endfunction()
