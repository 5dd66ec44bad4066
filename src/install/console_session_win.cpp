#include <windows.h>
// after windows.h
#include <wtsapi32.h>

#include "install/console_session.h"
#include "platform/os_error.h"

namespace norvik::install {

std::optional<std::string> console_session_of(platform::system& /*ctx*/, std::uint32_t client_session) {
  const DWORD console = WTSGetActiveConsoleSessionId();
  if (console == 0xFFFFFFFF || console != client_session) return std::nullopt;
  WTS_CONNECTSTATE_CLASS* state = nullptr;
  DWORD bytes = 0;
  if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, console, WTSConnectState,
                                   reinterpret_cast<LPWSTR*>(&state), &bytes)) {
    return std::nullopt;
  }
  const bool active = bytes >= sizeof *state && *state == WTSActive;
  WTSFreeMemory(state);
  if (!active) return std::nullopt;
  return std::to_string(console);
}

status log_off_session(platform::system& /*ctx*/, const std::string& session) {
  DWORD id = 0;
  try {
    id = static_cast<DWORD>(std::stoul(session));
  } catch (...) {
    return fail("Not a session id: " + session);
  }
  if (!WTSLogoffSession(WTS_CURRENT_SERVER_HANDLE, id, FALSE)) return fail(platform::last_os_error_text());
  return {};
}

}  // namespace norvik::install
