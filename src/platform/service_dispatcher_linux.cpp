// Under systemd the "service main" runs on its own thread while this one waits, as the Windows service
// control dispatcher does. Started any other way, the dispatcher fails as it does on Windows.
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "platform/environment.h"
#include "platform/service_dispatcher.h"

namespace norvik::platform {

namespace {

// INVOCATION_ID alone is not enough: programs started from a terminal that runs as a systemd unit
// inherit it. The service manager is also our parent.
bool started_by_service_manager() {
  if (!real_environment().get("INVOCATION_ID")) return false;
  std::ifstream comm("/proc/" + std::to_string(::getppid()) + "/comm");
  std::string parent;
  std::getline(comm, parent);
  return parent == "systemd";
}

}  // namespace

status run_service_dispatcher(std::string_view /*service_name*/, service_main_fn main) {
  if (!started_by_service_manager()) return fail("IO error in winapi call");
  std::thread service(main);
  service.join();
  return {};
}

}  // namespace norvik::platform
