#include "platform/monitors.h"

#include <algorithm>

namespace norvik::platform {

std::vector<screen_rect> areas_to_cover(const std::vector<screen_rect>& monitors, const screen_rect& own) {
  std::vector<screen_rect> out;
  for (const screen_rect& m : monitors) {
    if (m.width() <= 0 || m.height() <= 0 || own.contains(m)) continue;
    // Mirrored monitors report the same area twice; one blocking window is enough.
    if (std::find(out.begin(), out.end(), m) != out.end()) continue;
    out.push_back(m);
  }
  return out;
}

}  // namespace norvik::platform
