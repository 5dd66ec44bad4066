#include "host/core/store_commands.h"

#include <memory>

#include "host/core/app_data_location.h"
#include "host/core/data_store.h"
#include "host/core/typed_command.h"

namespace norvik::host {

void register_store_commands(command_table& table, platform::system& ctx) {
  // One folder lookup for all five commands, shared by them for the table's life.
  auto location = std::make_shared<app_data_location>(ctx);
  add_command(table, "read_app_json", {"file"},
              [location](const std::string& file) { return read_app_json(*location, file); });
  add_command(table, "write_app_json", {"file", "value"}, [location](const std::string& file, const json& value) {
    return write_app_json(*location, file, value);
  });
  add_command(table, "set_aside_app_json", {"file"},
              [location](const std::string& file) { return set_aside_app_json(*location, file); });
  add_command(table, "append_app_log", {"message", "metadata"},
              [location](const std::string& message, const json& metadata) {
                return append_app_log(*location, message, metadata);
              });
  add_command(table, "get_machine_id", [location] { return get_machine_id(*location); });
}

}  // namespace norvik::host
