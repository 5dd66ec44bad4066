#pragma once
// The changes of the session and of the machine's power that the page hears of, and how: the host
// events "session-changed" {"state": "locked" | "unlocked" | "disconnected" | "connected"},
// "power-changed" {"state": "suspend" | "resume"} and "session-ending" {"reason": "shutdown" |
// "logoff"}. The page stops counting while the session is locked or away from the console, and
// records a clean end so that the next start does not take it for an unapproved exit.
#include <string>
#include <string_view>

#include "host/core/json.h"

namespace norvik::host {

enum class session_change {
  locked,
  unlocked,
  disconnected,
  connected,
  suspend,
  resume,
  ending_shutdown,
  ending_logoff,
};

struct session_event {
  std::string_view name;
  json payload;
};

session_event session_event_of(session_change change);

// True where the lock is asserted again at once, natively, without waiting for the page: after a
// resume (the page's timers slept too) and when the session comes back (unlocked, connected).
bool reasserts_lock(session_change change);

// The JSON text the page gets: {"event": name, "payload": payload}.
std::string event_message(std::string_view event, const json& payload);

}  // namespace norvik::host
