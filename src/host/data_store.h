#pragma once
// The app data directory (per user) and machine data directory (per machine), the five allowed JSON
// files, the machine id and the two logs.
#include <filesystem>
#include <string>
#include <string_view>

#include "host/json.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/result.h"

namespace norvik::host {

struct store_context {
  platform::environment& env;
  platform::files& fs;
};

store_context real_store_context();

result<std::filesystem::path> resolve_app_data_dir(store_context& ctx);      // created if missing
result<std::filesystem::path> resolve_machine_data_dir(store_context& ctx);  // created if missing

result<json> read_app_json(store_context& ctx, std::string_view file);
status write_app_json(store_context& ctx, std::string_view file, const json& value);
status append_app_log(store_context& ctx, std::string_view message, const json& metadata);
result<std::string> get_machine_id(store_context& ctx);
status append_install_log(store_context& ctx, std::string_view message);

}  // namespace norvik::host
