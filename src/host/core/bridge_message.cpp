#include "host/core/bridge_message.h"

#include "host/core/json_builder.h"
#include "host/core/stored_json.h"

namespace norvik::host {

namespace {

bool usable_id(const json& id) { return id.is_number() || id.is_string(); }

// A stored file's value travels inside the message's own object and arguments.
constexpr std::size_t max_message_nesting = max_json_nesting + 8;

}  // namespace

result<bridge_call> decode_bridge_call(std::string_view text) {
  // A message may carry a value the page read from a file the child wrote: depth-checked first, then
  // parsed in linear time.
  if (auto nesting = check_json_nesting(text, max_message_nesting); !nesting) {
    return fail("bridge message is not JSON: " + nesting.error());
  }
  auto parsed = parse_json_linear(text);
  if (!parsed) return fail("bridge message is not JSON: " + parsed.error());
  const json& message = *parsed;
  if (!message.is_object()) return fail("bridge message is not a JSON object");
  auto id = message.find("id");
  if (id == message.end()) return fail("bridge message has no \"id\"");
  if (!usable_id(*id)) return fail("bridge message \"id\" must be a number or a string");
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return fail("bridge message \"cmd\" must be a string");
  auto args = message.find("args");
  if (args != message.end() && !args->is_object()) return fail("bridge message \"args\" must be an object");
  return bridge_call{*id, cmd->get<std::string>(), args == message.end() ? json::object() : *args};
}

std::string encode_bridge_answer(const json& id, const result<json>& answer) {
  json out = json::object();
  out["id"] = id;
  out["ok"] = answer.has_value();
  if (answer) {
    out["value"] = *answer;
  } else {
    out["error"] = answer.error();
  }
  return to_compact_text(out);
}

std::string handle_bridge_message(const command_table& table, std::string_view text, call_context& ctx) {
  auto call = decode_bridge_call(text);
  if (!call) {
    // Answer under the message's id when one can be read, so the page can settle that call.
    json id = nullptr;
    if (!check_json_nesting(text, max_message_nesting)) return encode_bridge_answer(id, std::unexpected(call.error()));
    const json message = parse_json_linear(text).value_or(json(nullptr));
    if (message.is_object() && message.contains("id") && usable_id(message["id"])) id = message["id"];
    return encode_bridge_answer(id, std::unexpected(call.error()));
  }
  auto answer = table.dispatch(call->cmd, call->args, ctx);
  if (!answer) return encode_bridge_answer(call->id, std::unexpected("Unknown command: " + call->cmd));
  return encode_bridge_answer(call->id, *answer);
}

}  // namespace norvik::host
