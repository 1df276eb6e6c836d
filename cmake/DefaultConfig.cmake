# The program's default Config folder: shipped files from resources/Config,
# lang.dat joined from the per-subsystem text files in resources/lang.
set(TAVIMO_CONFIG_OUT ${CMAKE_BINARY_DIR}/Config)
file(GLOB TAVIMO_CONFIG_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/Config/*)
file(GLOB TAVIMO_LANG_PARTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/lang/*.ini)
list(SORT TAVIMO_LANG_PARTS)

set(config_outputs "")
foreach(f IN LISTS TAVIMO_CONFIG_FILES)
  get_filename_component(n ${f} NAME)
  add_custom_command(OUTPUT ${TAVIMO_CONFIG_OUT}/${n}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVIMO_CONFIG_OUT}
    COMMAND ${CMAKE_COMMAND} -E copy ${f} ${TAVIMO_CONFIG_OUT}/${n}
    DEPENDS ${f} VERBATIM)
  list(APPEND config_outputs ${TAVIMO_CONFIG_OUT}/${n})
endforeach()

if(TAVIMO_LANG_PARTS)
  add_custom_command(OUTPUT ${TAVIMO_CONFIG_OUT}/lang.dat
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVIMO_CONFIG_OUT}
    COMMAND ${CMAKE_COMMAND} -DOUT=${TAVIMO_CONFIG_OUT}/lang.dat "-DPARTS=${TAVIMO_LANG_PARTS}"
            -P ${CMAKE_SOURCE_DIR}/cmake/JoinLang.cmake
    DEPENDS ${TAVIMO_LANG_PARTS} ${CMAKE_SOURCE_DIR}/cmake/JoinLang.cmake VERBATIM)
  list(APPEND config_outputs ${TAVIMO_CONFIG_OUT}/lang.dat)
endif()

# The default serverconfig.dat is written by the program's own code, so it
# always matches the key table and carries this build's driver version.
add_executable(make_default_config ${CMAKE_SOURCE_DIR}/resources/generators/make_default_config.cpp)
target_link_libraries(make_default_config PRIVATE tavimo_core)
add_custom_command(OUTPUT ${TAVIMO_CONFIG_OUT}/serverconfig.dat
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVIMO_CONFIG_OUT}
  COMMAND make_default_config ${TAVIMO_CONFIG_OUT}/serverconfig.dat
  DEPENDS make_default_config VERBATIM)
list(APPEND config_outputs ${TAVIMO_CONFIG_OUT}/serverconfig.dat)

add_custom_target(tavimo_default_config ALL DEPENDS ${config_outputs})
add_dependencies(tavimo tavimo_default_config)

# The compiled-in images are generated the same way.
include(${CMAKE_CURRENT_LIST_DIR}/ShellImages.cmake)
