# The Linux window shell (GTK 3, WebKitGTK 4.1, AppIndicator, X11), linked only into the executable.
pkg_check_modules(NORVIK_GTK REQUIRED IMPORTED_TARGET GLOBAL gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 x11)
add_library(norvik_shell_gtk STATIC ${CMAKE_CURRENT_LIST_DIR}/window_shell_gtk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_ops_gtk.cpp)
# The executable links the interface files it serves (the real ones, or a benchmark page).
target_link_libraries(norvik_shell_gtk PUBLIC norvik_core PRIVATE PkgConfig::NORVIK_GTK)
# AppIndicator's and WebKit's 4.1 APIs mark parts of what they need as deprecated.
target_compile_options(norvik_shell_gtk PRIVATE -Wno-deprecated-declarations)
