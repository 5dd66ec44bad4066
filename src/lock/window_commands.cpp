#include "lock/window_commands.h"

#include <string>

#include "lock/lock_flag.h"

namespace norvik::lock {

status set_window_alert_mode(window_ops& window, bool active) {
  if (!active) {
    // Lock mode keeps the window on top; the alert's end must not undo that.
    if (lock_flag_set()) return {};
    return window.set_always_on_top(false);
  }
  if (auto s = window.show(); !s) return s;
  (void)window.unminimize();
  if (auto s = window.set_always_on_top(true); !s) return s;
  return window.focus();
}

status start_window_drag(window_ops& window) {
  if (lock_flag_set()) return fail(std::string(drag_locked_message));
  return window.start_dragging();
}

}  // namespace norvik::lock
