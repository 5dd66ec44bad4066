#pragma once
// The monitors of the desktop as rectangles in screen pixels, and which of them a window that covers
// one monitor leaves uncovered. A small interface so that the several-monitor logic is tested against
// layouts the test machines cannot show.
#include <vector>

#include "platform/result.h"

namespace norvik::platform {

struct screen_rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool contains(const screen_rect& other) const {
    return other.left >= left && other.top >= top && other.right <= right && other.bottom <= bottom;
  }
  bool operator==(const screen_rect&) const = default;
};

class monitor_list {
 public:
  virtual ~monitor_list() = default;
  // Every monitor's whole area. Windows: EnumDisplayMonitors. X11: the Xinerama heads (GDK reports a
  // Xinerama display as one monitor), else the whole root window.
  virtual result<std::vector<screen_rect>> monitors() = 0;
};

monitor_list& real_monitors();

// The monitors a window covering `own` leaves open: every monitor not inside `own`, each once.
std::vector<screen_rect> areas_to_cover(const std::vector<screen_rect>& monitors, const screen_rect& own);

}  // namespace norvik::platform
