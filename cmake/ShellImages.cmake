# The program's images: drawn by a generator at build time and compiled into
# the application library as the resource bundle "shell_images" (":/images/").
set(SHELL_IMAGES_OUT ${CMAKE_BINARY_DIR}/shell_images)

add_executable(make_shell_images ${CMAKE_SOURCE_DIR}/resources/generators/make_shell_images.cpp)
target_link_libraries(make_shell_images PRIVATE Qt5::Gui)
set_target_properties(make_shell_images PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

add_custom_command(OUTPUT ${SHELL_IMAGES_OUT}/shell_images.qrc
  COMMAND make_shell_images ${SHELL_IMAGES_OUT}
  DEPENDS make_shell_images VERBATIM)
add_custom_command(OUTPUT ${SHELL_IMAGES_OUT}/qrc_shell_images.cpp
  COMMAND Qt5::rcc --name shell_images -o ${SHELL_IMAGES_OUT}/qrc_shell_images.cpp
          ${SHELL_IMAGES_OUT}/shell_images.qrc
  DEPENDS ${SHELL_IMAGES_OUT}/shell_images.qrc VERBATIM)
set_source_files_properties(${SHELL_IMAGES_OUT}/qrc_shell_images.cpp PROPERTIES
  GENERATED TRUE SKIP_AUTOGEN ON)
target_sources(tavimo_app PRIVATE ${SHELL_IMAGES_OUT}/qrc_shell_images.cpp)
