#pragma once
// The window operations on a plain Win32 window. Keep one instance per window for its whole life:
// it remembers the placement from before full screen.
#include <windows.h>

#include "host/core/window_ops.h"

namespace norvik::lock {

class win32_window_ops final : public window_ops {
 public:
  explicit win32_window_ops(HWND window) : window_(window) {}

  status show() override;
  status focus() override;
  status set_always_on_top(bool on) override;
  status set_skip_taskbar(bool skip) override;
  status set_minimizable(bool on) override;
  status set_maximizable(bool on) override;
  status set_closable(bool on) override;
  status set_fullscreen(bool on) override;
  status set_position(int x, int y) override;
  status set_size(int width, int height) override;
  status center() override;
  status unminimize() override;
  status start_dragging() override;

 private:
  status enter_fullscreen();
  status leave_fullscreen();
  status set_style_bit(int index, LONG_PTR bit, bool on);

  HWND window_;
  bool fullscreen_ = false;
  WINDOWPLACEMENT saved_placement_{};
  LONG_PTR saved_frame_bits_ = 0;
};

}  // namespace norvik::lock
