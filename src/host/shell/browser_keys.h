#pragma once
// The keys with which a browser reloads, prints, finds, zooms, navigates or opens its inspector.
// The page has no use for any of them, and a reload restarts its controller, so the GTK shell drops
// them before the web view sees them (the Windows runtime switches them off itself).
#include <string_view>

namespace norvik::host {

struct key_press {
  std::string_view name;  // the key's name as GDK gives it ("F5", "r", "R", "plus", "KP_Add", "XF86Reload")
  bool control = false;
  bool shift = false;
  bool alt = false;
};

bool is_browser_shortcut(const key_press& key);

}  // namespace norvik::host
