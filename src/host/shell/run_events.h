#pragma once
// The run-event handler: close requests are refused and become "request-exit-auth"; a focus loss
// while locked pulls the window back.
#include "host/shell/window_shell.h"

namespace norvik::host {

void handle_run_event(shell_app& app, const window_event& event, const lock_hooks& lock);

}  // namespace norvik::host
