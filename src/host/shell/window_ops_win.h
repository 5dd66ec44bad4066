#pragma once
// The window operations on a plain Win32 window. Keep one instance per window for its whole life:
// it remembers the placement from before full screen and owns the blocking windows over the other
// monitors. `monitors` (may be null: then no other monitor is covered) outlives it.
#include <windows.h>

#include "host/core/window_ops.h"
#include "host/shell/cover_windows_win.h"
#include "platform/monitors.h"

namespace norvik::lock {

// A visible, not minimised window that overlaps `window` and lies above it in the z-order, other than
// one it owns; nullptr when there is none.
HWND window_above(HWND window);

class win32_window_ops final : public window_ops {
 public:
  explicit win32_window_ops(HWND window, platform::monitor_list* monitors = nullptr)
      : window_(window), monitors_(monitors) {}

  status show() override;
  status focus() override;
  // On: raises the window to the top of the topmost band on every request and checks that no other
  // window lies above it.
  status set_always_on_top(bool on) override;
  status set_skip_taskbar(bool skip) override;
  status set_minimizable(bool on) override;
  status set_maximizable(bool on) override;
  status set_closable(bool on) override;
  status set_fullscreen(bool on) override;
  status set_other_monitors_covered(bool on) override;
  const host::cover_windows& covers() const { return covers_; }
  status set_position(int x, int y) override;
  status set_size(int width, int height) override;
  status center() override;
  status unminimize() override;
  status start_dragging() override;

 private:
  status enter_fullscreen();
  status leave_fullscreen();
  status recover_fullscreen();
  status set_style_bit(int index, LONG_PTR bit, bool on);

  HWND window_;
  platform::monitor_list* monitors_;
  host::cover_windows covers_;
  bool fullscreen_ = false;
  WINDOWPLACEMENT saved_placement_{};
  LONG_PTR saved_frame_bits_ = 0;
};

}  // namespace norvik::lock
