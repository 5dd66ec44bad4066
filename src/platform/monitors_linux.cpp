#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>

#include "platform/monitors.h"

namespace norvik::platform {
namespace {

class x11_monitors final : public monitor_list {
 public:
  result<std::vector<screen_rect>> monitors() override {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return fail("Could not open the X display.");
    std::vector<screen_rect> found;
    int event_base = 0, error_base = 0, count = 0;
    if (XineramaQueryExtension(display, &event_base, &error_base) && XineramaIsActive(display)) {
      if (XineramaScreenInfo* heads = XineramaQueryScreens(display, &count); heads != nullptr) {
        for (int i = 0; i < count; ++i) {
          found.push_back(
              {heads[i].x_org, heads[i].y_org, heads[i].x_org + heads[i].width, heads[i].y_org + heads[i].height});
        }
        XFree(heads);
      }
    }
    if (found.empty()) {
      // No heads known: the root window is the one monitor.
      const int screen = DefaultScreen(display);
      found.push_back({0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
    }
    XCloseDisplay(display);
    return found;
  }
};

}  // namespace

monitor_list& real_monitors() {
  static x11_monitors monitors;
  return monitors;
}

}  // namespace norvik::platform
