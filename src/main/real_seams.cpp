#include "main/real_seams.h"

#include <cstdio>
#include <memory>
#include <string>

#include "host/app_identity.h"
#include "host/host_commands.h"
#include "host/window_shell_client.h"
#include "platform/instance_mutex.h"
#include "platform/service_dispatcher.h"

namespace norvik::main_wiring {

namespace {

// Parts of the program that this build does not contain yet say so instead of pretending to work.
std::string not_available(std::string_view what) { return std::string(what) + " is not available in this build"; }

void no_watchdog_main() {}

}  // namespace

host::entry_seams real_seams(host::store_context& store) {
  host::entry_seams seams;
  seams.configure = []() -> status { return fail(not_available("target user configuration")); };
  seams.remove = []() -> status { return fail(not_available("target user removal")); };
  seams.run_service_dispatcher = [](std::string_view name) {
    return platform::run_service_dispatcher(name, no_watchdog_main);
  };
  seams.is_target_user = []() -> result<bool> { return fail(not_available("the target user check")); };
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
