#include <windows.h>

#include "platform/instance_mutex.h"
#include "platform/utf16_win.h"

namespace norvik::platform {

instance_claim claim_single_instance(std::string_view name) {
  // The handle is never closed: the system releases the mutex when the process ends.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, to_utf16(name).c_str());
  if (mutex == nullptr) return instance_claim::unavailable;
  if (GetLastError() == ERROR_ALREADY_EXISTS) return instance_claim::already_running;
  return instance_claim::acquired;
}

}  // namespace norvik::platform
