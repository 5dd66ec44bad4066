#include "host/core/data_store.h"

#include <array>
#include <cstddef>

#include "host/core/app_data_location.h"
#include "host/core/machine_id.h"
#include "host/core/names.h"
#include "host/core/stored_json.h"
#include "platform/random.h"
#include "platform/unicode_text.h"

namespace norvik::host {

namespace {

constexpr std::array<std::string_view, 9> allowed_files = {
    "config.json",           "policy_cache.json",       "usage_queue.json",        "usage_log_queue.json",
    "checklist_queue.json",  "time_request_queue.json", "policy_event_queue.json", "run_state.json",
    "group_usage_queue.json"};

// The user interface names a file, never a path: only these exact names are accepted.
status check_allowed(std::string_view file) {
  for (auto name : allowed_files) {
    if (name == file) return {};
  }
  return fail("File is not allowed.");
}

result<std::filesystem::path> allowed_file_path(app_data_location& location, std::string_view file) {
  if (auto allowed = check_allowed(file); !allowed) return fail(allowed.error());
  auto dir = location.dir();
  if (!dir) return fail(dir.error());
  return *dir / std::string(file);
}

// The folder and its "logs" folder, created with every missing parent each time they are resolved.
result<std::filesystem::path> ensure_with_logs(platform::system& ctx, const std::filesystem::path& dir) {
  if (auto made = ctx.fs.create_directories(dir / names::logs_folder); !made) return fail(made.error());
  return dir;
}

std::filesystem::path logs_file(const std::filesystem::path& dir, std::string_view name) {
  return dir / names::logs_folder / std::string(name);
}

std::string created_at(platform::system& ctx) { return "unix:" + std::to_string(ctx.env.unix_seconds()); }

}  // namespace

result<std::filesystem::path> resolve_app_data_dir(platform::system& ctx) {
  auto roaming = ctx.env.roaming_app_data();
  if (!roaming) return fail("Could not resolve app data directory.");
  return ensure_with_logs(ctx, *roaming / names::data_vendor_folder / names::data_app_folder / names::app_data_folder);
}

result<std::filesystem::path> resolve_machine_data_dir(platform::system& ctx) {
  return ensure_with_logs(ctx, ctx.env.program_data() / names::machine_data_folder);
}

result<json> read_app_json(app_data_location& location, std::string_view file) {
  auto path = allowed_file_path(location, file);
  if (!path) return fail(path.error());
  // A folder deleted since it was resolved holds no file: null, as for any missing file.
  platform::files& fs = location.ctx().fs;
  if (!fs.exists(*path)) return json(nullptr);
  // One byte beyond the limit tells an oversized file from one that just fits; the rest is not read.
  auto bytes = fs.read_prefix(*path, max_app_json_bytes + 1);
  if (!bytes) return fail(bytes.error());
  if (bytes->size() > max_app_json_bytes) return fail("File is larger than 4 MB.");
  if (auto valid = platform::check_utf8(*bytes); !valid) return fail(valid.error());
  return parse_json_text(*bytes);
}

status write_app_json(app_data_location& location, std::string_view file, const json& value) {
  if (auto allowed = check_allowed(file); !allowed) return allowed;
  const std::string text = to_indented_text(value);
  return location.with_dir(
      [&](const std::filesystem::path& dir) { return location.ctx().fs.write_whole(dir / std::string(file), text); });
}

result<json> read_app_json(platform::system& ctx, std::string_view file) {
  app_data_location location(ctx);
  return read_app_json(location, file);
}

status write_app_json(platform::system& ctx, std::string_view file, const json& value) {
  app_data_location location(ctx);
  return write_app_json(location, file, value);
}

// The client asks for this when a file it must not overwrite cannot be parsed: the content is kept for a
// person to look at, and the client starts that file afresh. Copy, then remove: a failure leaves the
// original in place (and at worst a copy beside it).
result<json> set_aside_app_json(app_data_location& location, std::string_view file) {
  platform::system& ctx = location.ctx();
  auto path = allowed_file_path(location, file);
  if (!path) return fail(path.error());
  if (!ctx.fs.exists(*path)) return json(nullptr);
  auto bytes = ctx.fs.read_whole(*path);
  if (!bytes) return fail(bytes.error());
  const std::string base =
      std::string(file) + std::string(names::unreadable_file_suffix) + std::to_string(ctx.env.unix_seconds());
  std::string name = base;
  for (int n = 2; ctx.fs.exists(path->parent_path() / name); ++n) name = base + "-" + std::to_string(n);
  if (auto copied = ctx.fs.write_whole(path->parent_path() / name, *bytes); !copied) return fail(copied.error());
  if (auto removed = ctx.fs.remove(*path); !removed) return fail(removed.error());
  return json(name);
}

result<json> set_aside_app_json(platform::system& ctx, std::string_view file) {
  app_data_location location(ctx);
  return set_aside_app_json(location, file);
}

status append_app_log(app_data_location& location, std::string_view message, const json& metadata) {
  json line = json::object();
  line["createdAt"] = created_at(location.ctx());
  line["message"] = std::string(message);
  line["metadata"] = with_sorted_keys(metadata);
  const std::string text = to_compact_text(line) + "\n";
  return location.with_dir([&](const std::filesystem::path& dir) {
    return location.ctx().fs.append(logs_file(dir, names::client_log_file), text);
  });
}

status append_app_log(platform::system& ctx, std::string_view message, const json& metadata) {
  app_data_location location(ctx);
  return append_app_log(location, message, metadata);
}

status append_install_log(platform::system& ctx, std::string_view message) {
  auto dir = resolve_machine_data_dir(ctx);
  if (!dir) return fail(dir.error());
  std::string line = created_at(ctx);
  line += ' ';
  line += message;
  line += '\n';
  return ctx.fs.append(logs_file(*dir, names::install_log_file), line);
}

void append_client_install_log(platform::system& ctx, std::string_view message) {
  if (auto written = append_install_log(ctx, message); !written) {
    (void)append_app_log(ctx, message, json{{"installLogError", written.error()}});
  }
}

result<std::string> get_machine_id(app_data_location& location) {
  platform::files& fs = location.ctx().fs;
  auto dir = location.dir();
  if (!dir) return fail(dir.error());
  if (auto path = *dir / names::machine_id_file; fs.exists(path)) {
    auto bytes = fs.read_whole(path);
    if (!bytes) return fail(bytes.error());
    if (auto valid = platform::check_utf8(*bytes); !valid) return fail(valid.error());
    auto id = platform::trim_white_space(*bytes);
    if (!id.empty()) return std::string(id);
  }
  std::array<std::byte, 16> random{};
  if (auto filled = platform::random_bytes(random); !filled) return fail(filled.error());
  auto id = format_uuid_v4(random);
  auto written = location.with_dir(
      [&](const std::filesystem::path& folder) { return fs.write_whole(folder / names::machine_id_file, id); });
  if (!written) return fail(written.error());
  return id;
}

result<std::string> get_machine_id(platform::system& ctx) {
  app_data_location location(ctx);
  return get_machine_id(location);
}

}  // namespace norvik::host
