# norvik_embed_ui(<library> <folder>): an object library defining embedded_ui_files() for an interface
# build output folder, generated at build time. A missing folder gives a placeholder page, so the
# native build never depends on the front-end build. The generator Brotli-compresses each file where
# that is smaller; for the cross build it is compiled with the build machine's own compiler and
# libbrotlienc (no Wine at build time), and the executable decodes with norvik_brotli_decoder.
include(${CMAKE_CURRENT_LIST_DIR}/brotli_decoder.cmake)
set(NORVIK_UI_GENERATOR_SOURCES ${CMAKE_SOURCE_DIR}/src/host/shell/ui_files_embed/ui_files_generate.cpp
    ${CMAKE_SOURCE_DIR}/src/host/shell/ui_files.cpp)
set(NORVIK_UI_EMBED_BIN ${CMAKE_BINARY_DIR}/ui_files_embed)

if(CMAKE_CROSSCOMPILING)
  find_program(NORVIK_HOST_CXX NAMES g++ c++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(NORVIK_UI_GENERATOR ${NORVIK_UI_EMBED_BIN}/norvik-ui-embed-host)
  add_custom_command(
    OUTPUT ${NORVIK_UI_GENERATOR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${NORVIK_UI_EMBED_BIN}
    COMMAND ${NORVIK_HOST_CXX} -std=c++23 -O1 -I${CMAKE_SOURCE_DIR}/src
            ${NORVIK_UI_GENERATOR_SOURCES} -lbrotlienc -o ${NORVIK_UI_GENERATOR}
    DEPENDS ${NORVIK_UI_GENERATOR_SOURCES} ${CMAKE_SOURCE_DIR}/src/host/shell/ui_files.h
    COMMENT "Building the interface file generator for the build machine"
    VERBATIM)
  add_custom_target(norvik-ui-embed DEPENDS ${NORVIK_UI_GENERATOR})
else()
  add_executable(norvik-ui-embed ${NORVIK_UI_GENERATOR_SOURCES})
  target_include_directories(norvik-ui-embed PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(norvik-ui-embed PRIVATE PkgConfig::NORVIK_BROTLI norvik_base)
  set_target_properties(norvik-ui-embed PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${NORVIK_UI_EMBED_BIN})
  set(NORVIK_UI_GENERATOR $<TARGET_FILE:norvik-ui-embed>)
endif()

function(norvik_embed_ui library folder)
  # Re-globbed at every build, so building the interface later (or again) regenerates the table.
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${library}_data.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${NORVIK_UI_GENERATOR} ${folder} ${source}
    DEPENDS norvik-ui-embed ${NORVIK_UI_GENERATOR_SOURCES} ${files}
    COMMENT "Embedding the interface files of ${folder}"
    VERBATIM)
  # Objects rather than an archive: the shell calls embedded_ui_files(), so the table must be linked
  # whatever the order of the libraries on the line.
  add_library(${library} OBJECT ${source})
  target_link_libraries(${library} PUBLIC norvik_shell)
endfunction()
