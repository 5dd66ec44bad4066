#pragma once
// The target user's session at the console, and logging it off (the watchdog's last resort).
// Windows: the active console session (WTSGetActiveConsoleSessionId), WTSLogoffSession. Linux: the
// user's logind session on seat0 and `loginctl terminate-session`, where loginctl is present; the
// tool search finds a stand-in beside the executable first, which is how tests replace the log-off.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/result.h"
#include "platform/system.h"

namespace norvik::install {

// `client_session`: the Windows session id, or the Linux user id, of the client the service last admitted.
std::optional<std::string> console_session_of(platform::system& ctx, std::uint32_t client_session);
status log_off_session(platform::system& ctx, const std::string& session);

}  // namespace norvik::install
