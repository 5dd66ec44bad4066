#pragma once
// The shell's half of the script bridge that is the same for every web view: which pages may talk to
// the host, and how an answer or an event is handed to the page.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/json.h"
#include "platform/result.h"

namespace norvik::host {

// The private origin the interface files are served from.
inline constexpr std::string_view app_scheme = "norvik";
inline constexpr std::string_view app_origin = "norvik://app";

// True for a URL of the app's own origin ("norvik://app/..." or exactly "norvik://app").
bool is_app_url(std::string_view url);

// The Content-Security-Policy of every app page: scripts, styles, fonts and images from the app's own
// origin, connections to it and to the service's origin (scheme://host[:port]), no frames, plug-ins,
// forms or embedding. A page that was made to load something from elsewhere can neither run it nor
// reach it.
std::string page_content_policy(std::string_view service_origin);

// Script that delivers one message object, given as JSON text, to the page as a "norvik-host"
// CustomEvent.
std::string page_delivery_script(std::string_view json_text);

// The JSON text of {"event": name, "payload": null}.
std::string event_message(std::string_view event);

// The shell's own window functions for the page's title bar. Not host commands: the shell carries
// them out itself. page -> shell {"id": <number or string>, "window": "<function>"}, answered like a
// command call ({"id", "ok", "value": null} or {"id", "ok": false, "error"}).
enum class window_function { minimize, toggle_maximize, close, start_dragging };

struct window_call {
  json id;
  std::string name;
  std::optional<window_function> function;  // nullopt: a name the shell does not know
};

// nullopt when the text is not a window-function message (then it is a command call).
std::optional<window_call> decode_window_call(std::string_view text);

// Runs the call through `act` and encodes the answer. While the client is locked only "close"
// (which becomes "request-exit-auth") is carried out; the others are refused.
std::string run_window_call(const window_call& call, bool locked, const std::function<status(window_function)>& act);

}  // namespace norvik::host
