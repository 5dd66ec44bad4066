#include "host/shell/window_shell_bridge.h"

namespace norvik::host {

bool is_app_url(std::string_view url) {
  if (!url.starts_with(app_origin)) return false;
  const std::string_view rest = url.substr(app_origin.size());
  // "norvik://app.evil" or "norvik://app:1@x" are other origins.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string page_content_policy(std::string_view service_origin) {
  std::string connect = "connect-src 'self'";
  if (!service_origin.empty()) connect += " " + std::string(service_origin);
  return "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self'; " + connect +
         "; frame-src 'none'; child-src 'none'; worker-src 'none'; object-src 'none'; base-uri 'none'; "
         "form-action 'none'; frame-ancestors 'none'";
}

std::string page_delivery_script(std::string_view json_text) {
  // JSON text is a valid script expression, so it is embedded as it is.
  return "window.dispatchEvent(new CustomEvent(\"norvik-host\", { detail: " + std::string(json_text) + " }));";
}

std::string event_message(std::string_view event) {
  return json{{"event", event}, {"payload", nullptr}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace norvik::host
