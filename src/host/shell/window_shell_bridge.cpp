#include "host/shell/window_shell_bridge.h"

#include <array>
#include <utility>

#include "host/core/bridge_message.h"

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
  // The service's push socket: an http(s) source does not admit ws(s) addresses of the same host.
  for (const auto& [web, socket] : {std::pair{"https://", "wss://"}, std::pair{"http://", "ws://"}}) {
    if (!service_origin.starts_with(web)) continue;
    connect += " " + std::string(socket) + std::string(service_origin.substr(std::string_view(web).size()));
    break;
  }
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

namespace norvik::host {

std::optional<window_call> decode_window_call(std::string_view text) {
  const json message = json::parse(text, nullptr, false);
  if (!message.is_object() || !message.contains("window") || !message.contains("id")) return std::nullopt;
  const json& name = message["window"];
  window_call call{message["id"], name.is_string() ? name.get<std::string>() : name.dump(), std::nullopt};
  static constexpr std::array<std::pair<std::string_view, window_function>, 4> known{{
      {"minimize", window_function::minimize},
      {"toggle_maximize", window_function::toggle_maximize},
      {"close", window_function::close},
      {"start_dragging", window_function::start_dragging},
  }};
  for (const auto& [known_name, function] : known) {
    if (name.is_string() && call.name == known_name) call.function = function;
  }
  return call;
}

std::string run_window_call(const window_call& call, bool locked, const std::function<status(window_function)>& act) {
  auto outcome = [&]() -> result<json> {
    if (!call.function) return fail("Unknown window function: " + call.name);
    if (locked && *call.function != window_function::close) {
      return fail("Window functions are disabled while Norvik is locked.");
    }
    if (auto done = act(*call.function); !done) return fail(done.error());
    return json(nullptr);
  }();
  return encode_bridge_answer(call.id, outcome);
}

}  // namespace norvik::host
