#pragma once
// The native cover while there is no page (Linux): an undecorated, always-above, full-screen window
// on every monitor with one line of text, drawn by GTK itself, and the keyboard grabbed, so an
// enrolled PC stays covered when the web view cannot run. The same part as the Windows cover.
#include <gtk/gtk.h>

#include <vector>

#include "platform/monitors.h"
#include "platform/result.h"

namespace norvik::host {

// What the cover says: the same line as the Windows cover's.
inline constexpr char outage_cover_text[] = "화면을 다시 불러오는 중입니다. 잠시 기다려 주세요.";
// The covers' window role, which tells them from the main window (both are titled "Norvik").
inline constexpr char outage_cover_role[] = "norvik-outage-cover";

class outage_cover {
 public:
  outage_cover() = default;
  ~outage_cover();
  outage_cover(const outage_cover&) = delete;
  outage_cover& operator=(const outage_cover&) = delete;

  // One window per monitor, moved, made or destroyed to match, each put (back) above, full screen and
  // shown, and the keyboard grabbed on the first; called again to re-assert.
  status cover(const std::vector<platform::screen_rect>& monitors);
  // Destroys the windows and lets the keyboard go.
  void clear();
  bool shown() const { return !windows_.empty(); }
  bool keyboard_grabbed() const { return grabbed_; }
  const std::vector<GtkWidget*>& windows() const { return windows_; }

 private:
  GtkWidget* make_window();
  void grab();

  std::vector<GtkWidget*> windows_;
  bool grabbed_ = false;
};

}  // namespace norvik::host
