#pragma once
// The shell's half of the script bridge that is the same for every web view: which pages may talk to
// the host, and how an answer or an event is handed to the page.
#include <string>
#include <string_view>

#include "host/core/json.h"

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

}  // namespace norvik::host
