#pragma once
// What went wrong around the page while it could not see it (the web view could not be made, its
// content process failed): kept by the host until the page runs again and takes them with the
// command "take_host_incidents", which reports each one to the guardian.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/command_table.h"
#include "host/core/json.h"

namespace norvik::host {

inline constexpr std::string_view webview_outage_incident = "webview_outage";
inline constexpr std::string_view renderer_failed_incident = "renderer_failed";

struct host_incident {
  std::string kind;
  std::chrono::system_clock::time_point at;
  std::optional<double> seconds;  // how long it lasted, when it lasted
  std::string detail;             // empty: none
};

class host_incidents {
 public:
  // The oldest are dropped past `limit`: a web process killed in a loop must not grow the host.
  explicit host_incidents(std::size_t limit = 200) : limit_(limit) {}
  void record(host_incident incident);
  // All kept incidents, oldest first, as [{"kind", "at", "seconds"?, "detail"?}]; none are kept after.
  json take();

 private:
  std::mutex mutex_;
  std::size_t limit_;
  std::vector<host_incident> kept_;
};

// "2026-05-01T08:30:00.250Z"
std::string iso_utc(std::chrono::system_clock::time_point at);

// "take_host_incidents" (no arguments).
void register_incident_commands(command_table& table, host_incidents& incidents);

}  // namespace norvik::host
