#include "host/app/window_shell_client.h"

#include "host/shell/run_events.h"
#include "host/shell/window_shell_setup.h"
#include "lock/keyboard_hook.h"
#include "lock/lock_flag.h"
#include "lock/system_lock_mode.h"

namespace norvik::host {

lock_hooks client_lock_hooks() {
  lock_hooks hooks;
  hooks.is_locked = lock::lock_flag_set;
  hooks.apply_focus_guard = [](lock::window_ops& window) { (void)lock::apply_focus_guard(window); };
#if defined(_WIN32)
  hooks.install_keyboard_hook = lock::install_keyboard_hook;
  hooks.reinstall_keyboard_hook = [] { (void)lock::reinstall_keyboard_hook(); };
#endif
  hooks.hold_lock = [] { (void)lock::exchange_lock_flag(true); };
  return hooks;
}

shell_parts client_shell_parts(const command_table& commands, platform::system& store, platform::monitor_list* monitors,
                               host_incidents* incidents) {
  shell_parts parts;
  parts.window = main_window_config();
  parts.commands = &commands;
  parts.setup = [&store](shell_app& app) {
    return run_setup_step(app, [&store](std::string_view message, const json& metadata) {
      (void)append_app_log(store, message, metadata);  // a log that cannot be written changes nothing
    });
  };
  parts.lock = client_lock_hooks();
  parts.on_event = [hooks = parts.lock](shell_app& app, const window_event& event) {
    handle_run_event(app, event, hooks);
  };
  parts.sys = &store;
  parts.monitors = monitors;
  parts.incidents = incidents;
  return parts;
}

}  // namespace norvik::host
