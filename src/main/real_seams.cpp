#include "main/real_seams.h"

#include <cstdio>
#include <memory>
#include <string>

#include "host/app/host_commands.h"
#include "host/app/window_shell_client.h"
#include "host/core/data_store.h"
#include "host/core/names.h"
#include "install/liveness_channel.h"
#include "install/liveness_reporter.h"
#include "install/target_user.h"
#include "install/target_user_setup.h"
#include "install/watchdog.h"
#include "lock/lock_flag.h"
#include "platform/instance_mutex.h"
#include "platform/monitors.h"
#include "platform/service_control.h"
#include "platform/service_dispatcher.h"

namespace norvik::main_wiring {
namespace {

// The dispatcher calls the service main as a plain function, so the system it works on waits here.
platform::system* service_system = nullptr;

void watchdog_main() {
  install::watchdog_os os{install::real_process_hardener(), install::real_session_watch(), install::real_boot_mode()};
  install::watchdog_service_main(*service_system, platform::real_service_control(), os);
}

}  // namespace

host::entry_seams real_seams(platform::system& sys, lock::active_window_source& probe,
                             host::host_incidents& incidents) {
  host::entry_seams seams;
  seams.configure = [&sys] {
    return install::configure_target_user(sys, install::named_target_user(sys.env.arguments()));
  };
  seams.remove = [&sys] { return install::remove_target_user(sys); };
  seams.run_service_dispatcher = [&sys](std::string_view name) {
    service_system = &sys;
    return platform::run_service_dispatcher(name, watchdog_main);
  };
  seams.is_target_user = [&sys] { return install::is_target_user(sys); };
  seams.claim_instance = [] { return platform::claim_single_instance(names::instance_mutex_name); };
  seams.build_commands = [&sys, &probe, &incidents] {
    // The client's liveness reports go to the watchdog, which listens as root / in session 0.
    // Never destroyed: its thread reports for the life of the process and reads it until the end.
    static install::liveness_reporter* liveness = nullptr;
    if (liveness == nullptr) {
      auto machine = host::resolve_machine_data_dir(sys);
      liveness = new install::liveness_reporter(
          install::liveness_address(machine.value_or(std::filesystem::path{}) / names::service_folder), true,
          [] { return lock::lock_flag_set(); });
      liveness->start();
    }
    static std::unique_ptr<lock::program_control> programs = lock::make_system_program_control();
    // Kept in the client's own folder, so an outage that ends with the client killed or restarted
    // still reaches the page of the next run.
    if (auto app_data = host::resolve_app_data_dir(sys))
      incidents.keep_in(sys.fs, *app_data / host::host_incidents_file);
    host::host_services services{sys, probe, &incidents, liveness, programs.get()};
    return host::build_command_table(services);
  };
  // The platform's window shell (GTK/WebKit on Linux, Win32/WebView2 on Windows) around the table.
  seams.build_shell = [&sys, &incidents](const host::command_table& commands) -> result<host::shell_runner> {
    auto shell =
        host::build_window_shell(host::client_shell_parts(commands, sys, &platform::real_monitors(), &incidents));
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
