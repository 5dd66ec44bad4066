#pragma once
// The host commands the user interface may call: names, typed argument decoding, routing.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/json.h"
#include "platform/result.h"

namespace norvik::lock {
class window_ops;
}

namespace norvik::host {

class app_handle;

enum class arg_type { text, flag, any };

struct arg_spec {
  std::string key;
  arg_type type;
};

// What a handler may need besides its arguments; supplied by the window shell, never taken from JSON.
struct call_context {
  lock::window_ops* window = nullptr;  // the calling window (the main window)
  app_handle* app = nullptr;           // the application, for ending it
};

// Decoded arguments, in the order of the command's arg_specs (each a string, bool or any JSON value).
using decoded_args = std::vector<json>;
using command_handler = std::function<result<json>(const decoded_args&, call_context&)>;

struct command {
  std::string name;
  std::vector<arg_spec> args;
  command_handler handler;
};

class command_table {
 public:
  // A second command of the same name replaces the first.
  void add(command cmd);
  bool contains(std::string_view name) const;
  // nullopt: no command of that name (the shell answers with its own failure text).
  // Otherwise the handler's value, or a decoding failure naming the command and the key, or the handler's error.
  std::optional<result<json>> dispatch(std::string_view name, const json& args, call_context& ctx) const;

 private:
  std::vector<command> commands_;
};

}  // namespace norvik::host
