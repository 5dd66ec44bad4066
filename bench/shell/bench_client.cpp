// The client's shell with the round-trip page embedded instead of the interface: the same window
// shell, bridge and command table as norvik-client, minus the process entry.
#include <cstdio>

#include "host/data_store.h"
#include "host/host_commands.h"
#include "host/window_shell_client.h"

int main() {
  using namespace norvik;
  auto store = host::real_store_context();
  host::host_services services{store};
  const auto table = host::build_command_table(services);
  auto shell = host::build_window_shell(host::client_shell_parts(table, store));
  if (!shell) {
    std::fprintf(stderr, "failed to build the shell: %s\n", shell.error().c_str());
    return 101;
  }
  auto status = (*shell)->run();
  return status ? *status : 1;
}
