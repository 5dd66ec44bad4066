# The window shell's parts that are not plain norvik_core sources: the interface files turned into a
# generated source at build time, and the GTK/WebKit shell as its own library so that norvik_core and
# its tests never need a display or GTK.
set(norvik_shell_dir ${CMAKE_CURRENT_LIST_DIR})
block()
  target_sources(norvik_core PRIVATE
    ${norvik_shell_dir}/run_events.cpp
    ${norvik_shell_dir}/tray_menu.cpp
    ${norvik_shell_dir}/ui_files.cpp
    ${norvik_shell_dir}/window_shell_bridge.cpp
    ${norvik_shell_dir}/window_shell_client.cpp
    ${norvik_shell_dir}/window_shell_config.cpp
    ${norvik_shell_dir}/window_shell_setup.cpp)
  set(norvik_shell_tests
    ${norvik_shell_dir}/run_events_test.cpp
    ${norvik_shell_dir}/tray_menu_test.cpp
    ${norvik_shell_dir}/window_shell_bridge_test.cpp)
  if(WIN32)
    target_sources(norvik_core PRIVATE ${norvik_shell_dir}/ui_files_win.cpp ${norvik_shell_dir}/window_shell_win.cpp)
  else()
    target_sources(norvik_core PRIVATE ${norvik_shell_dir}/ui_files_linux.cpp)
    list(APPEND norvik_shell_tests ${norvik_shell_dir}/ui_files_linux_test.cpp)
  endif()
  norvik_add_test(window_shell_test ${norvik_shell_tests})
endblock()
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(NORVIK_BROTLI REQUIRED IMPORTED_TARGET GLOBAL libbrotlidec libbrotlienc)
  target_link_libraries(norvik_core PUBLIC PkgConfig::NORVIK_BROTLI)
  include(${norvik_shell_dir}/ui_files_embed/ui_files_embed.cmake)
  include(${norvik_shell_dir}/window_shell_gtk/window_shell_gtk.cmake)
endif()
