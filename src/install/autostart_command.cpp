#include "install/autostart_command.h"

#include "host/core/service_events.h"
#include "host/core/typed_command.h"
#include "install/startup_task.h"
#include "install/target_user.h"
#include "install/target_user_setup.h"

namespace norvik::install {

status ensure_windows_autostart(platform::system& ctx) {
  auto allowed = is_target_user(ctx);
  if (!allowed) return fail(allowed.error());
  if (!*allowed) return fail(std::string(autostart_restricted_text));
  const auto exe = ctx.env.executable_path();
  if (!exe) return fail(exe.error());
  const auto quoted = quoted_path_text(*exe);
  auto code = run_and_wait(ctx, "reg",
                           {"add", std::string(current_user_run_key), "/v", std::string(run_value_name), "/t", "REG_SZ",
                            "/d", quoted, "/f"});
  if (!code) return fail(code.error());
  if (*code != 0) return fail("Failed to register HKCU Run key: " + platform::exit_status_text(*code));
  return {};
}

void register_install_commands(host::command_table& table, platform::system ctx) {
  host::add_command(table, "ensure_windows_autostart", [ctx]() mutable { return ensure_windows_autostart(ctx); });
  // Read-only: whether the installer's configure step enrolled this machine.
  host::add_command(table, "get_enrolment_state",
                    [ctx]() mutable -> result<json> { return json{{"enrolled", is_enrolled(ctx)}}; });
  // Read-only: what the watchdog service queued while no client could report it.
  host::add_command(table, "read_service_events", [ctx]() mutable -> result<json> {
    auto events = host::read_service_events(ctx);
    if (!events) return fail(events.error());
    json out = json::array();
    for (const auto& e : *events) {
      json item{{"type", e.type}, {"at", e.at}};
      if (!e.account.empty()) item["account"] = e.account;
      out.push_back(std::move(item));
    }
    return out;
  });
}

}  // namespace norvik::install
