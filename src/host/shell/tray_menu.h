#pragma once
// The tray menu's three items and what choosing each does.
#include <string_view>
#include <vector>

#include "host/shell/window_shell.h"

namespace norvik::host {

// "show", "sync", "quit" with their Korean labels, in menu order.
std::vector<tray_item> tray_menu_items();

// Tray menu handler: acts on the window "main"; unknown ids and a missing window do nothing.
void handle_tray_menu(shell_app& app, std::string_view id);

}  // namespace norvik::host
