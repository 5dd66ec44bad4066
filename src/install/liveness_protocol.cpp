#include "install/liveness_protocol.h"

#include "host/core/json.h"

namespace norvik::install {

std::optional<liveness_message> parse_liveness_message(std::string_view line) {
  if (line.size() > liveness_line_limit) return std::nullopt;
  auto value = json::parse(line, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  auto type = value.find("type");
  if (type == value.end() || !type->is_string()) return std::nullopt;
  const auto& name = type->get_ref<const std::string&>();
  if (name == "exit") return liveness_message{liveness_kind::exit, false};
  if (name == "record") return liveness_message{liveness_kind::record, false};
  if (name != "alive") return std::nullopt;
  auto locked = value.find("locked");
  if (locked == value.end() || !locked->is_boolean()) return std::nullopt;
  return liveness_message{liveness_kind::alive, locked->get<bool>()};
}

std::string alive_line(bool locked) { return json{{"type", "alive"}, {"locked", locked}}.dump(); }
std::string exit_line() { return R"({"type":"exit"})"; }
std::string record_line() { return R"({"type":"record"})"; }

}  // namespace norvik::install
