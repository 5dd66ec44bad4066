#include "host/shell/session_events.h"

namespace norvik::host {

session_event session_event_of(session_change change) {
  switch (change) {
    case session_change::locked:
      return {"session-changed", {{"state", "locked"}}};
    case session_change::unlocked:
      return {"session-changed", {{"state", "unlocked"}}};
    case session_change::disconnected:
      return {"session-changed", {{"state", "disconnected"}}};
    case session_change::connected:
      return {"session-changed", {{"state", "connected"}}};
    case session_change::suspend:
      return {"power-changed", {{"state", "suspend"}}};
    case session_change::resume:
      return {"power-changed", {{"state", "resume"}}};
    case session_change::ending_shutdown:
      return {"session-ending", {{"reason", "shutdown"}}};
    case session_change::ending_logoff:
      return {"session-ending", {{"reason", "logoff"}}};
  }
  return {"session-changed", {{"state", "connected"}}};
}

bool reasserts_lock(session_change change) {
  return change == session_change::resume || change == session_change::unlocked || change == session_change::connected;
}

std::string event_message(std::string_view event, const json& payload) {
  return json{{"event", event}, {"payload", payload}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace norvik::host
