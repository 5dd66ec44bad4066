// The client's shell with a bench page embedded instead of the interface (the round-trip page, or
// the second floor's page, by the target): the same window shell, bridge and command table as
// norvik-client, minus the process entry.
#include <cstdio>

#include "host/app/host_commands.h"
#include "host/app/window_shell_client.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/monitors.h"
#include "platform/processes.h"

int main() {
  using namespace norvik;
  platform::system sys{platform::real_environment(), platform::real_files(), platform::real_processes()};
  auto probe = lock::make_system_active_window_source();
  host::host_services services{sys, *probe};
  const auto table = host::build_command_table(services);
  auto shell = host::build_window_shell(host::client_shell_parts(table, sys, &platform::real_monitors()));
  if (!shell) {
    std::fprintf(stderr, "failed to build the shell: %s\n", shell.error().c_str());
    return 101;
  }
  auto status = (*shell)->run();
  return status ? *status : 1;
}
