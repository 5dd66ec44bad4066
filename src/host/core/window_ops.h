#pragma once
// The window shell's operations on one window, as the lock and window commands need them.
// Every operation is carried out before it returns and reports the shell's one-line message on
// failure. Sizes and positions are logical pixels.
#include "platform/result.h"

namespace norvik::lock {

class window_ops {
 public:
  virtual ~window_ops() = default;

  // Makes the window visible; nothing when it is visible already (does not restore a minimised one).
  virtual status show() = 0;
  // Makes a visible, non-minimised window the foreground window; nothing when it is already.
  virtual status focus() = 0;
  // Topmost band on or off, without activating, moving or resizing; nothing when already so.
  virtual status set_always_on_top(bool on) = 0;
  // Removes or restores the taskbar button; acts on every request.
  virtual status set_skip_taskbar(bool skip) = 0;
  // Minimise box, maximise box, and the system menu's Close item; nothing when already so.
  virtual status set_minimizable(bool on) = 0;
  virtual status set_maximizable(bool on) = 0;
  virtual status set_closable(bool on) = 0;
  // Borderless full screen on the window's monitor; off restores the placement from before.
  // On also puts back a full-screen window that was minimised, moved or resized, or whose monitor
  // changed (layout, resolution, DPI): only a window that still covers its monitor is left alone.
  // Off: nothing when not in full screen.
  virtual status set_fullscreen(bool on) = 0;
  // On: a topmost blocking window with the lock screen's background on every monitor other than the
  // window's own, brought up to date with the monitors as they are now (added, removed, resized).
  // Off: removes them.
  virtual status set_other_monitors_covered(bool on) = 0;
  // Outer top-left corner, in logical screen pixels.
  virtual status set_position(int x, int y) = 0;
  // Inner (client area) size.
  virtual status set_size(int width, int height) = 0;
  // Middle of the monitor the window is on.
  virtual status center() = 0;
  // Restores a minimised window to its former placement; nothing otherwise.
  virtual status unminimize() = 0;
  // Starts the system's move loop as if the title bar were pressed at the cursor.
  virtual status start_dragging() = 0;
};

}  // namespace norvik::lock
