#include "host/core/store_commands.h"

#include "host/core/data_store.h"
#include "host/core/typed_command.h"

namespace norvik::host {

void register_store_commands(command_table& table, platform::system& ctx) {
  add_command(table, "read_app_json", {"file"}, [&ctx](const std::string& file) { return read_app_json(ctx, file); });
  add_command(table, "write_app_json", {"file", "value"},
              [&ctx](const std::string& file, const json& value) { return write_app_json(ctx, file, value); });
  add_command(table, "set_aside_app_json", {"file"},
              [&ctx](const std::string& file) { return set_aside_app_json(ctx, file); });
  add_command(
      table, "append_app_log", {"message", "metadata"},
      [&ctx](const std::string& message, const json& metadata) { return append_app_log(ctx, message, metadata); });
  add_command(table, "get_machine_id", [&ctx] { return get_machine_id(ctx); });
}

}  // namespace norvik::host
