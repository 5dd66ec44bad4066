#pragma once
// The text messages between the page and the host, independent of any web view:
//   page -> host  {"id": <number or string>, "cmd": "<name>", "args": {...}}   ("args" may be left out)
//   host -> page  {"id": ..., "ok": true, "value": <JSON>}  or  {"id": ..., "ok": false, "error": "<text>"}
#include <string>
#include <string_view>

#include "host/core/command_table.h"
#include "host/core/json.h"
#include "platform/result.h"

namespace norvik::host {

struct bridge_call {
  json id;
  std::string cmd;
  json args;  // always an object
};

// A clear one-line error for text that is not such a call (not JSON, not an object, id missing, ...).
result<bridge_call> decode_bridge_call(std::string_view text);

std::string encode_bridge_answer(const json& id, const result<json>& answer);

// Decode, dispatch, encode: exactly one answer per message. A malformed message is answered with
// id null (when it has none) and runs nothing; an unknown command gets "Unknown command: <name>".
std::string handle_bridge_message(const command_table& table, std::string_view text, call_context& ctx);

}  // namespace norvik::host
