#include <windows.h>

#include "install/client_process.h"
#include "platform/os_error.h"

namespace norvik::install {

// TerminateProcess also ends a suspended process.
status end_client_process(std::uint32_t pid) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
  if (process == nullptr) return fail(platform::last_os_error_text());
  const bool ended = TerminateProcess(process, 1) != 0;
  const auto why = ended ? std::string() : platform::last_os_error_text();
  CloseHandle(process);
  if (!ended) return fail(why);
  return {};
}

bool client_process_stopped(std::uint32_t) { return false; }

}  // namespace norvik::install
