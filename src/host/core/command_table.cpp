#include "host/core/command_table.h"

#include <exception>

namespace norvik::host {

namespace {

std::string_view type_name(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      return "a number";
  }
}

bool accepts(arg_type type, const json& value) {
  switch (type) {
    case arg_type::text:
      return value.is_string();
    case arg_type::flag:
      return value.is_boolean();
    case arg_type::any:
      return true;
  }
  return false;
}

std::string_view expected_name(arg_type type) {
  switch (type) {
    case arg_type::text:
      return "a string";
    case arg_type::flag:
      return "true or false";
    case arg_type::any:
      return "a JSON value";
  }
  return "";
}

// Every argument in the command's order; the first failure names the command and the key.
result<decoded_args> decode(const command& cmd, const json& args) {
  decoded_args out;
  out.reserve(cmd.args.size());
  for (const auto& spec : cmd.args) {
    auto found = args.is_object() ? args.find(spec.key) : args.end();
    if (!args.is_object() || found == args.end()) {
      return fail("command " + cmd.name + ": missing argument \"" + spec.key + "\"");
    }
    if (!accepts(spec.type, *found)) {
      return fail("command " + cmd.name + ": argument \"" + spec.key + "\" must be " +
                  std::string(expected_name(spec.type)) + ", not " + std::string(type_name(*found)));
    }
    out.push_back(*found);
  }
  return out;
}

}  // namespace

void command_table::add(command cmd) {
  for (auto& existing : commands_) {
    if (existing.name == cmd.name) {
      existing = std::move(cmd);
      return;
    }
  }
  commands_.push_back(std::move(cmd));
}

std::optional<result<json>> command_table::dispatch(std::string_view name, const json& args, call_context& ctx) const {
  for (const auto& cmd : commands_) {
    if (cmd.name != name) continue;
    auto decoded = decode(cmd, args);
    if (!decoded) return result<json>(std::unexpected(decoded.error()));
    // A handler's failure is one line of text; an escaping exception must not end the client.
    try {
      return cmd.handler(*decoded, ctx);
    } catch (const std::exception& e) {
      return result<json>(std::unexpected(std::string("command ") + cmd.name + " failed: " + e.what()));
    }
  }
  return std::nullopt;
}

bool command_table::contains(std::string_view name) const {
  for (const auto& cmd : commands_) {
    if (cmd.name == name) return true;
  }
  return false;
}

}  // namespace norvik::host
