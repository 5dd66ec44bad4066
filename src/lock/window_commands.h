#pragma once
// The window commands that respect lock mode: the one-minute warning's alert mode and dragging.
#include <string_view>

#include "host/core/window_ops.h"
#include "platform/result.h"

namespace norvik::lock {

inline constexpr std::string_view drag_locked_message = "Window dragging is disabled while Norvik is locked.";

// Active: bring the window forward and keep it on top. Inactive: let it go, unless locked.
status set_window_alert_mode(window_ops& window, bool active);

status start_window_drag(window_ops& window);

}  // namespace norvik::lock
