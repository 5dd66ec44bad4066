#pragma once
// What the watchdog service saw while no client could report it (a safe boot, another account at the
// console), queued in the service folder, where only SYSTEM and Administrators (root) write. One JSON
// object a line: {"type", "at" (unix seconds), "account"}. The service hands them to the client over
// the liveness channel and forgets them, so no file the child can edit decides what was reported.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/system.h"

namespace norvik::host {

inline constexpr std::string_view safe_boot_event = "SAFE_BOOT";
inline constexpr std::string_view other_account_event = "OTHER_ACCOUNT_SIGNED_IN";

struct service_event {
  std::string type;
  std::uint64_t at = 0;
  std::string account;  // empty when the event names none
  bool operator==(const service_event&) const = default;
};

// The client reads no more than this; the service keeps the newest events below it.
inline constexpr std::size_t max_service_events_bytes = 64 * 1024;

std::filesystem::path service_events_path(platform::environment& env);
status queue_service_event(platform::system& ctx, const service_event& event);
// Oldest first; a line that is not an event is skipped. No file: no events.
result<std::vector<service_event>> read_service_events(platform::system& ctx);
// Reads the queue and empties it, in one step against this process's queue_service_event.
result<std::vector<service_event>> take_service_events(platform::system& ctx);

}  // namespace norvik::host
