# The Windows window shell and its web view host; the platform-free origin and resource rules are
# built and tested on both systems.
set(norvik_webview_dir ${CMAKE_CURRENT_LIST_DIR})

# The interface files for the Windows build. The generator is compiled with the build machine's own
# compiler (no Wine at build time) and without Brotli, which the mingw build has no decoder for, so
# the files are stored as they are.
function(norvik_embed_ui_windows)
  find_program(NORVIK_HOST_CXX NAMES g++ c++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(bin ${CMAKE_BINARY_DIR}/ui_files_embed)
  set(tool ${bin}/norvik-ui-embed-host)
  set(generator ${norvik_webview_dir}/ui_files_embed/ui_files_generate.cpp)
  add_custom_command(
    OUTPUT ${tool}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bin}
    COMMAND ${NORVIK_HOST_CXX} -std=c++23 -O1 -I${CMAKE_SOURCE_DIR}/src ${generator}
            ${norvik_webview_dir}/ui_files.cpp -o ${tool}
    DEPENDS ${generator} ${norvik_webview_dir}/ui_files.cpp ${norvik_webview_dir}/ui_files.h
    COMMENT "Building the interface file generator for the build machine"
    VERBATIM)
  set(NORVIK_UI_DIST ${CMAKE_SOURCE_DIR}/src/client/dist CACHE PATH "The interface's build output to embed")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${NORVIK_UI_DIST}/*)
  set(source ${bin}/ui_files_win_data.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${tool} ${NORVIK_UI_DIST} ${source} 0
    DEPENDS ${tool} ${files}
    COMMENT "Embedding the interface files of ${NORVIK_UI_DIST}"
    VERBATIM)
  # Generated here, so it has its own library: a custom command's output can only feed targets of
  # the folder that declares it.
  add_library(norvik_ui_files_win STATIC ${source})
  target_include_directories(norvik_ui_files_win PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(norvik_core PUBLIC norvik_ui_files_win)
endfunction()

block()
  target_sources(norvik_core PRIVATE ${norvik_webview_dir}/webview_origin.cpp)
  set(tests ${norvik_webview_dir}/webview_origin_test.cpp)
  if(WIN32)
    target_sources(norvik_core PRIVATE
      ${norvik_webview_dir}/notify_icon_win.cpp
      ${norvik_webview_dir}/webview_host_win.cpp
      ${norvik_webview_dir}/window_messages_win.cpp)
    target_link_libraries(norvik_core PUBLIC shlwapi dwmapi advapi32 shell32 ole32 user32 gdi32 uuid)
    # Every program that links the shell has class type info (std::function targets, the shell's
    # interfaces), which pulls in mingw's static libstdc++ type_info object; that defines
    # type_info::operator== out of line while C++23 code has the same function inline.
    target_link_options(norvik_core INTERFACE -Wl,--allow-multiple-definition)
    list(APPEND tests ${norvik_webview_dir}/webview2_abi_win_test.cpp ${norvik_webview_dir}/window_messages_win_test.cpp
      ${norvik_webview_dir}/window_shell_win_test.cpp)
    norvik_embed_ui_windows()
  endif()
  norvik_add_test(webview_host_test ${tests})
  if(WIN32)
    add_dependencies(webview_host_test norvik-client)  # started by one of the tests
  endif()
endblock()
