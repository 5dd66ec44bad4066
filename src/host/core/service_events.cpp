#include "host/core/service_events.h"

#include <mutex>

#include "host/core/json.h"
#include "host/core/json_builder.h"
#include "host/core/names.h"

namespace norvik::host {

namespace {

std::string line_of(const service_event& event) {
  json object = json::object();
  object["type"] = event.type;
  object["at"] = event.at;
  if (!event.account.empty()) object["account"] = event.account;
  return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::vector<service_event> parse_lines(std::string_view text) {
  std::vector<service_event> events;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    auto value = parse_json_linear(line);
    if (!value || !value->is_object()) continue;
    auto type = value->find("type");
    auto at = value->find("at");
    if (type == value->end() || !type->is_string() || at == value->end() || !at->is_number_unsigned()) continue;
    service_event event{type->get<std::string>(), at->get<std::uint64_t>(), {}};
    if (auto account = value->find("account"); account != value->end() && account->is_string()) {
      event.account = account->get<std::string>();
    }
    events.push_back(std::move(event));
  }
  return events;
}

// The service loop queues while the channel's threads take.
std::mutex queue_mutex;

}  // namespace

std::filesystem::path service_events_path(platform::environment& env) {
  return env.program_data() / names::machine_data_folder / names::service_folder / names::service_events_file;
}

status queue_service_event(platform::system& ctx, const service_event& event) {
  std::lock_guard lock(queue_mutex);
  const auto path = service_events_path(ctx.env);
  auto kept = ctx.fs.exists(path) ? ctx.fs.read_prefix(path, max_service_events_bytes) : result<std::string>{};
  std::string text = kept ? *kept : std::string{};
  text += line_of(event);
  // The oldest lines go first when the queue outgrows what the client reads.
  while (text.size() > max_service_events_bytes) {
    auto end = text.find('\n');
    if (end == std::string::npos) {
      text.clear();
      break;
    }
    text.erase(0, end + 1);
  }
  return ctx.fs.write_whole(path, text);
}

result<std::vector<service_event>> read_service_events(platform::system& ctx) {
  const auto path = service_events_path(ctx.env);
  if (!ctx.fs.exists(path)) return std::vector<service_event>{};
  auto text = ctx.fs.read_prefix(path, max_service_events_bytes);
  if (!text) return fail(text.error());
  return parse_lines(*text);
}

result<std::vector<service_event>> take_service_events(platform::system& ctx) {
  std::lock_guard lock(queue_mutex);
  auto events = read_service_events(ctx);
  if (!events || events->empty()) return events;
  // Not handed out when it cannot be emptied: the next ask would hand the same ones out again.
  if (auto removed = ctx.fs.remove(service_events_path(ctx.env)); !removed) return fail(removed.error());
  return events;
}

}  // namespace norvik::host
