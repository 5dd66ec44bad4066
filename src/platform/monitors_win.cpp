#include <windows.h>

#include "platform/monitors.h"
#include "platform/os_error.h"

namespace norvik::platform {
namespace {

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    reinterpret_cast<std::vector<screen_rect>*>(data)->push_back({r.left, r.top, r.right, r.bottom});
  }
  return TRUE;
}

class win32_monitors final : public monitor_list {
 public:
  result<std::vector<screen_rect>> monitors() override {
    std::vector<screen_rect> found;
    if (!EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&found)))
      return fail(last_os_error_text());
    return found;
  }
};

}  // namespace

monitor_list& real_monitors() {
  static win32_monitors monitors;
  return monitors;
}

}  // namespace norvik::platform
