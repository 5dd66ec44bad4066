#include "host/shell/browser_keys.h"

#include <algorithm>
#include <initializer_list>

namespace norvik::host {
namespace {

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_browser_shortcut(const key_press& key) {
  // Reload, find again, caret browsing, developer tools, and the keyboards' own browser keys.
  if (one_of(key.name, {"F3", "F5", "F7", "F12", "XF86Reload", "XF86Refresh", "XF86Back", "XF86Forward", "XF86Search",
                        "XF86ZoomIn", "XF86ZoomOut", "Print"})) {
    return true;
  }
  // Back and forward.
  if (key.alt && one_of(key.name, {"Left", "Right", "Home", "KP_Left", "KP_Right"})) return true;
  if (!key.control) return false;
  // Zoom in, out and back to normal, on the main keys and the keypad.
  if (one_of(key.name, {"plus", "minus", "equal", "0", "KP_Add", "KP_Subtract", "KP_0", "KP_Insert"})) return true;
  if (key.name.size() != 1) return false;
  // Reload, print, find (and find again), source, save, open, new window, history, bookmarks; with
  // Shift also the inspectors (I, J, C, D).
  const char letter = lower(key.name.front());
  if (one_of(std::string_view(&letter, 1), {"r", "p", "f", "g", "u", "s", "o", "n", "h", "d", "l", "j"})) return true;
  return key.shift && one_of(std::string_view(&letter, 1), {"i", "c", "k", "e", "m"});
}

}  // namespace norvik::host
