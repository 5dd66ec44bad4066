#include "host/shell/run_events.h"

#include "host/core/window_ops.h"

namespace norvik::host {

void handle_run_event(shell_app& app, const window_event& event, const lock_hooks& lock) {
  switch (event.kind) {
    case window_event_kind::close_requested:
      // The shell has already refused the close; the client core decides after a guardian signs in.
      if (app.window(event.label) != nullptr) (void)app.emit("request-exit-auth");
      return;
    case window_event_kind::focus_lost:
    case window_event_kind::placement_changed:
      if (!lock.is_locked || !lock.is_locked()) return;
      if (lock::window_ops* window = app.window(event.label); window != nullptr && lock.apply_focus_guard) {
        lock.apply_focus_guard(*window);
      }
      return;
    case window_event_kind::other:
      return;
  }
}

}  // namespace norvik::host
