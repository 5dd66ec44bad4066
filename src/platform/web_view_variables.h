#pragma once
// Variables that steer the web view or the toolkit around it from outside: an inspector port, extra
// browser switches, a debugging inspector window, modules loaded into the process. Whoever started
// the client (the child, through the per-user environment) may have set them, so the client drops
// them from its own environment before any toolkit or web view reads it.
#include <string_view>

namespace norvik::platform {

// WEBVIEW2_*, WEBKIT_* (by prefix), GTK_DEBUG, GTK_MODULES, GTK3_MODULES, GOBJECT_DEBUG; case as the
// OS compares names (Windows: any case).
bool is_web_view_variable(std::string_view name);

// Removes every such variable from this process's environment. Call first thing in main, before
// any thread or toolkit exists.
void clear_web_view_variables();

}  // namespace norvik::platform
