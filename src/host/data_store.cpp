#include "host/data_store.h"

#include <array>
#include <cstddef>

#include "host/machine_id.h"
#include "host/stored_json.h"
#include "host/utf8_text.h"
#include "platform/random.h"

namespace norvik::host {

namespace {

constexpr std::array<std::string_view, 6> allowed_files = {
    "config.json",          "policy_cache.json",    "usage_queue.json",
    "usage_log_queue.json", "checklist_queue.json", "time_request_queue.json"};

// The user interface names a file, never a path: only these exact names are accepted.
result<std::filesystem::path> allowed_file_path(store_context& ctx, std::string_view file) {
  bool allowed = false;
  for (auto name : allowed_files) allowed = allowed || name == file;
  if (!allowed) return fail("File is not allowed.");
  auto dir = resolve_app_data_dir(ctx);
  if (!dir) return fail(dir.error());
  return *dir / std::string(file);
}

// The folder and its "logs" folder, created with every missing parent each time they are resolved.
result<std::filesystem::path> ensure_with_logs(store_context& ctx, const std::filesystem::path& dir) {
  if (auto made = ctx.fs.create_directories(dir / "logs"); !made) return fail(made.error());
  return dir;
}

std::filesystem::path logs_file(const std::filesystem::path& dir, std::string_view name) {
  return dir / "logs" / std::string(name);
}

std::string created_at(store_context& ctx) { return "unix:" + std::to_string(ctx.env.unix_seconds()); }

}  // namespace

store_context real_store_context() { return {platform::real_environment(), platform::real_files()}; }

result<std::filesystem::path> resolve_app_data_dir(store_context& ctx) {
  auto roaming = ctx.env.roaming_app_data();
  if (!roaming) return fail("Could not resolve app data directory.");
  return ensure_with_logs(ctx, *roaming / "Norvik" / "Norvik" / "data");
}

result<std::filesystem::path> resolve_machine_data_dir(store_context& ctx) {
  return ensure_with_logs(ctx, ctx.env.program_data() / "Norvik");
}

result<json> read_app_json(store_context& ctx, std::string_view file) {
  auto path = allowed_file_path(ctx, file);
  if (!path) return fail(path.error());
  if (!ctx.fs.exists(*path)) return json(nullptr);
  auto bytes = ctx.fs.read_whole(*path);
  if (!bytes) return fail(bytes.error());
  if (auto valid = check_utf8(*bytes); !valid) return fail(valid.error());
  return parse_json_text(*bytes);
}

status write_app_json(store_context& ctx, std::string_view file, const json& value) {
  auto path = allowed_file_path(ctx, file);
  if (!path) return fail(path.error());
  return ctx.fs.write_whole(*path, to_indented_text(value));
}

status append_app_log(store_context& ctx, std::string_view message, const json& metadata) {
  auto dir = resolve_app_data_dir(ctx);
  if (!dir) return fail(dir.error());
  json line = json::object();
  line["createdAt"] = created_at(ctx);
  line["message"] = std::string(message);
  line["metadata"] = with_sorted_keys(metadata);
  return ctx.fs.append(logs_file(*dir, "client.log"), to_compact_text(line) + "\n");
}

status append_install_log(store_context& ctx, std::string_view message) {
  auto dir = resolve_machine_data_dir(ctx);
  if (!dir) return fail(dir.error());
  std::string line = created_at(ctx);
  line += ' ';
  line += message;
  line += '\n';
  return ctx.fs.append(logs_file(*dir, "install.log"), line);
}

result<std::string> get_machine_id(store_context& ctx) {
  auto dir = resolve_app_data_dir(ctx);
  if (!dir) return fail(dir.error());
  auto path = *dir / "machine_id.txt";
  if (ctx.fs.exists(path)) {
    auto bytes = ctx.fs.read_whole(path);
    if (!bytes) return fail(bytes.error());
    if (auto valid = check_utf8(*bytes); !valid) return fail(valid.error());
    auto id = trim_white_space(*bytes);
    if (!id.empty()) return std::string(id);
  }
  std::array<std::byte, 16> random{};
  if (auto filled = platform::random_bytes(random); !filled) return fail(filled.error());
  auto id = format_uuid_v4(random);
  if (auto written = ctx.fs.write_whole(path, id); !written) return fail(written.error());
  return id;
}

}  // namespace norvik::host
