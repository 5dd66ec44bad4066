#include "install/autostart_command.h"

#include <memory>
#include <utility>

#include "host/core/typed_command.h"
#include "install/startup_task.h"
#include "install/target_user.h"
#include "install/target_user_setup.h"

namespace norvik::install {

status ensure_windows_autostart(platform::system& ctx, const identity_facts& identity) {
  auto allowed = is_target_user(identity);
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

void register_install_commands(host::command_table& table, platform::system ctx, identity_facts identity) {
  host::add_command(table, "ensure_windows_autostart", [ctx, identity = std::move(identity)]() mutable {
    return ensure_windows_autostart(ctx, identity);
  });
  // Read-only: whether the installer's configure step enrolled this machine.
  host::add_command(table, "get_enrolment_state",
                    [ctx]() mutable -> result<json> { return json{{"enrolled", is_enrolled(ctx)}}; });
}

void register_install_commands(host::command_table& table, platform::system ctx) {
  // The facts' functions hold a reference to the system they were made for: the command's own copy.
  auto owned = std::make_shared<platform::system>(ctx);
  identity_facts identity = os_identity_facts(*owned);
  register_install_commands(table, ctx,
                            {[owned, read = identity.stored_sid] { return read(); },
                             [owned, current = identity.current_sid] { return current(); }});
}

}  // namespace norvik::install
