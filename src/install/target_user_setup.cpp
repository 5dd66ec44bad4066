#include "install/target_user_setup.h"

#include "host/core/data_store.h"
#include "install/startup_task.h"
#include "install/target_user.h"

namespace norvik::install {

std::string user_run_key(std::string_view sid) {
  return "HKU\\" + std::string(sid) + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
}

std::filesystem::path enrolment_marker_path(platform::environment& env) {
  return env.program_data() / names::machine_data_folder / names::enrolment_marker_file;
}

bool is_enrolled(platform::system& ctx) { return ctx.fs.exists(enrolment_marker_path(ctx.env)); }

std::optional<std::string> named_target_user(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg.starts_with(names::target_user_option)) return arg.substr(names::target_user_option.size());
  }
  return std::nullopt;
}

namespace {

struct chosen_user {
  std::string sid;
  bool at_this_desktop = false;  // its hive is loaded for sure
};

// Without a named account, the recorded target user: an upgrade run from a guardian's account keeps
// the child. The user at this desktop only when none (or no valid SID) is recorded.
result<chosen_user> choose_target_user(platform::system& ctx, const std::optional<std::string>& account) {
  if (account) {
    auto sid = resolve_account_sid(ctx, *account);
    if (!sid) return fail(sid.error());
    return chosen_user{*sid, false};
  }
  // An unreadable or missing record reads as none.
  const std::string recorded = read_target_user_sid(ctx).value_or(std::nullopt).value_or(std::string{});
  if (!recorded.empty() && validate_sid(recorded)) return chosen_user{recorded, false};
  auto sid = resolve_console_user_sid(ctx);
  if (!sid) return fail(sid.error());
  return chosen_user{*sid, true};
}

}  // namespace

status configure_target_user(platform::system& ctx, const std::optional<std::string>& account) {
  if (account && account->empty()) return fail(std::string(empty_account_text));
  auto chosen = choose_target_user(ctx, account);
  if (!chosen) return fail(chosen.error());
  const std::string* sid = &chosen->sid;
  if (auto valid = validate_sid(*sid); !valid) return fail(valid.error());
  const auto exe = ctx.env.executable_path();
  if (!exe) return fail(exe.error());
  const auto quoted = quoted_path_text(*exe);

  if (auto s = run_tool(ctx, "reg",
                        {"add", std::string(target_user_key), "/v", std::string(target_user_value), "/t", "REG_SZ",
                         "/d", *sid, "/f"});
      !s) {
    return s;
  }
  // An account that is not signed in has no loaded hive to write into.
  const bool hive_loaded = chosen->at_this_desktop || run_tool(ctx, "reg", {"query", "HKU\\" + *sid}).has_value();
  if (hive_loaded) {
    if (auto s = run_tool(
            ctx, "reg",
            {"add", user_run_key(*sid), "/v", std::string(run_value_name), "/t", "REG_SZ", "/d", quoted, "/f"});
        !s) {
      return s;
    }
  }

  platform::system& store = ctx;
  auto machine_dir = host::resolve_machine_data_dir(store);
  if (!machine_dir) return fail(machine_dir.error());
  const auto state_dir = *machine_dir / names::state_folder;
  if (auto s = ctx.fs.create_directories(state_dir); !s) return s;
  // Written before the later steps: a half-finished installation must still keep the client enforced.
  if (auto s = ctx.fs.write_whole(enrolment_marker_path(ctx.env), *sid); !s) return s;
  // Read only: the pause and the run record are the watchdog's (in its own folder), never the child's to write.
  if (auto s = run_tool(ctx, "icacls", {path_text(state_dir), "/grant:r", "*" + *sid + ":(OI)(CI)RX"}); !s) return s;

  if (auto s = register_startup_task(ctx, *sid, *exe); !s) return s;
  return host::append_install_log(store, "Configured Norvik for target Windows user SID " + *sid + ".");
}

status remove_target_user(platform::system& ctx) {
  auto stored = read_target_user_sid(ctx);
  if (!stored) return fail(stored.error());
  if (const std::optional<std::string>& sid = *stored; sid) {
    if (auto valid = validate_sid(*sid); !valid) return fail(valid.error());
    (void)run_tool(ctx, "reg", {"delete", user_run_key(*sid), "/v", std::string(run_value_name), "/f"});
  }
  (void)run_tool(ctx, "schtasks", {"/Delete", "/TN", std::string(startup_task_name), "/F"});
  (void)run_tool(ctx, "reg", {"delete", std::string(target_user_key), "/f"});
  if (is_enrolled(ctx)) (void)ctx.fs.remove(enrolment_marker_path(ctx.env));
  (void)host::append_install_log(ctx, "Removed Norvik target-user startup registration.");
  return {};
}

}  // namespace norvik::install
