#pragma once
// The app data directory (per user) and machine data directory (per machine), the allowed JSON files,
// the machine id and the two logs.
#include <filesystem>
#include <string>
#include <string_view>

#include "host/core/json.h"
#include "platform/result.h"
#include "platform/system.h"

namespace norvik::host {

class app_data_location;

result<std::filesystem::path> resolve_app_data_dir(platform::system& ctx);      // created if missing
result<std::filesystem::path> resolve_machine_data_dir(platform::system& ctx);  // created if missing

// The largest JSON file the client reads: far above what its queues reach, far below what hurts.
inline constexpr std::size_t max_app_json_bytes = 4 * 1024 * 1024;

// Fails with "File is larger than 4 MB." beyond that size (the rest is not read), and with the nesting
// text beyond max_json_nesting levels, like any other unreadable file.
result<json> read_app_json(platform::system& ctx, std::string_view file);
status write_app_json(platform::system& ctx, std::string_view file, const json& value);
// Moves an allowed file that exists aside, kept byte for byte as "<file>.unreadable-<unix seconds>" in the
// same folder; the new name, or null when there is no such file.
result<json> set_aside_app_json(platform::system& ctx, std::string_view file);
status append_app_log(platform::system& ctx, std::string_view message, const json& metadata);
result<std::string> get_machine_id(platform::system& ctx);
status append_install_log(platform::system& ctx, std::string_view message);

// The same operations on a folder resolved once (app_data_location.h); the forms above resolve it at
// every call.
result<json> read_app_json(app_data_location& location, std::string_view file);
status write_app_json(app_data_location& location, std::string_view file, const json& value);
result<json> set_aside_app_json(app_data_location& location, std::string_view file);
status append_app_log(app_data_location& location, std::string_view message, const json& metadata);
result<std::string> get_machine_id(app_data_location& location);

// A line of the client mode for the install log. A standard user usually cannot write under the
// machine data folder, so when the install log refuses it the line goes to the client log as well,
// with the reason as "installLogError"; a failure there is ignored too.
void append_client_install_log(platform::system& ctx, std::string_view message);

}  // namespace norvik::host
