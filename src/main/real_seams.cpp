#include "main/real_seams.h"

#include <cstdio>
#include <memory>
#include <string>

#include "host/app_identity.h"
#include "host/host_commands.h"
#include "host/window_shell_client.h"
#include "install/target_user.h"
#include "install/target_user_setup.h"
#include "install/watchdog.h"
#include "platform/instance_mutex.h"
#include "platform/service_dispatcher.h"

namespace norvik::main_wiring {

host::entry_seams real_seams(host::store_context& store) {
  host::entry_seams seams;
  seams.configure = [] { return install::configure_target_user(); };
  seams.remove = [] { return install::remove_target_user(); };
  seams.run_service_dispatcher = [](std::string_view name) {
    return platform::run_service_dispatcher(name, install::watchdog_service_main);
  };
  seams.is_target_user = [] { return install::is_target_user(); };
  seams.claim_instance = [] { return platform::claim_single_instance(host::identity::instance_mutex_name); };
  seams.build_commands = [&store] {
    host::host_services services{store};
    return host::build_command_table(services);
  };
  // The platform's window shell (GTK/WebKit on Linux, Win32/WebView2 on Windows) around the table.
  seams.build_shell = [&store](const host::command_table& commands) -> result<host::shell_runner> {
    auto shell = host::build_window_shell(host::client_shell_parts(commands, store));
    if (!shell) return std::unexpected(shell.error());
    std::shared_ptr<host::window_shell> owned = std::move(*shell);
    return host::shell_runner([owned] { return owned->run(); });
  };
  seams.write_stderr = [](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  };
  return seams;
}

}  // namespace norvik::main_wiring
