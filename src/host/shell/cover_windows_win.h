#pragma once
// Topmost blocking windows with the lock screen's background over the monitors that the locked main
// window does not cover. They take no focus and have no taskbar button; a click on one does nothing.
#include <windows.h>

#include <vector>

#include "platform/monitors.h"
#include "platform/result.h"

namespace norvik::host {

class cover_windows {
 public:
  cover_windows() = default;
  ~cover_windows();
  cover_windows(const cover_windows&) = delete;
  cover_windows& operator=(const cover_windows&) = delete;

  // One window per area, in this order: windows are moved, created or destroyed to match, and every
  // one is put (back) into the topmost band.
  status cover(const std::vector<platform::screen_rect>& areas);
  void clear();
  const std::vector<HWND>& windows() const { return windows_; }

 private:
  std::vector<HWND> windows_;
};

}  // namespace norvik::host
