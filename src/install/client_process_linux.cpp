#include <signal.h>

#include <cerrno>
#include <cstring>

#include "install/client_process.h"

namespace norvik::install {

// SIGKILL also ends a stopped process.
status end_client_process(std::uint32_t pid) {
  if (pid == 0 || ::kill(static_cast<pid_t>(pid), SIGKILL) != 0) return fail(std::strerror(errno));
  return {};
}

}  // namespace norvik::install
