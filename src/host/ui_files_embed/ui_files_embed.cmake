# An interface build output folder becomes a generated C++ source, Brotli-compressed per file where
# that is smaller. A missing folder gives a placeholder page, so the native build never depends on
# the front-end build.
set(norvik_ui_embed_bin ${CMAKE_BINARY_DIR}/ui_files_embed)
add_executable(norvik-ui-embed ${CMAKE_CURRENT_LIST_DIR}/ui_files_generate.cpp ${CMAKE_SOURCE_DIR}/src/host/ui_files.cpp)
target_include_directories(norvik-ui-embed PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(norvik-ui-embed PRIVATE NORVIK_UI_BROTLI)
target_link_libraries(norvik-ui-embed PRIVATE PkgConfig::NORVIK_BROTLI norvik_warnings)
set_target_properties(norvik-ui-embed PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${norvik_ui_embed_bin})

# norvik_embed_ui(<library> <folder>): a static library defining embedded_ui_files() for that folder.
function(norvik_embed_ui library folder)
  # Re-globbed at every build, so building the interface later (or again) regenerates the table.
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${library}_data.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND norvik-ui-embed ${folder} ${source} 1
    DEPENDS norvik-ui-embed ${files}
    COMMENT "Embedding the interface files of ${folder}"
    VERBATIM)
  add_library(${library} STATIC ${source})
  target_link_libraries(${library} PUBLIC norvik_core)
endfunction()

set(NORVIK_UI_DIST ${CMAKE_SOURCE_DIR}/src/client/dist CACHE PATH "The interface's build output to embed")
norvik_embed_ui(norvik_ui_files ${NORVIK_UI_DIST})

# The generator's own test: a small fixture folder (text that compresses, bytes that do not) and a
# folder that does not exist.
set(fixture ${norvik_ui_embed_bin}/fixture_dist)
file(MAKE_DIRECTORY ${fixture}/assets)
file(WRITE ${fixture}/index.html "<!doctype html><html lang=\"ko\"><body><div id=\"root\"></div></body></html>\n")
string(REPEAT "console.log(\"norvik\");\n" 200 repeated_script)
file(WRITE ${fixture}/assets/app.js "${repeated_script}")
string(RANDOM LENGTH 64 RANDOM_SEED 7 noise)
file(WRITE ${fixture}/assets/noise.bin "${noise}")
norvik_embed_ui(norvik_ui_fixture ${fixture})
norvik_embed_ui(norvik_ui_missing ${norvik_ui_embed_bin}/no_such_dist)
foreach(variant fixture missing)
  add_executable(ui_files_${variant}_test ${CMAKE_CURRENT_LIST_DIR}/ui_files_embed_test.cpp)
  target_link_libraries(ui_files_${variant}_test PRIVATE norvik_ui_${variant} ${NORVIK_GTEST_LIBS})
  target_compile_definitions(ui_files_${variant}_test PRIVATE NORVIK_UI_FIXTURE="${fixture}"
                             NORVIK_UI_VARIANT_${variant})
  add_test(NAME ui_files_${variant}_test COMMAND ui_files_${variant}_test --gtest_brief=1)
endforeach()
