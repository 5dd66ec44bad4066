#pragma once
// What went wrong around the page while it could not see it (the web view could not be made, its
// content process failed): kept by the host, in memory and in the client's data folder, until the
// page has reported them. The page reads them with "take_host_incidents" and, once each is reported
// (or queued for the service), names them in "confirm_host_incidents"; only then are they dropped. A
// page that dies between the two reads them again, under the same ids, which the service takes once.
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/command_table.h"
#include "host/core/json.h"
#include "host/core/stored_incidents.h"
#include "platform/files.h"

namespace norvik::host {

inline constexpr std::string_view webview_outage_incident = "webview_outage";
inline constexpr std::string_view renderer_failed_incident = "renderer_failed";
inline constexpr std::string_view host_incidents_file = "host_incidents.json";

class host_incidents {
 public:
  // The oldest are dropped past `limit`: a web process killed in a loop must not grow the host.
  explicit host_incidents(std::size_t limit = 200) : limit_(limit) {}

  // From now on also kept in `file`: what it holds is loaded (behind what was recorded before), a
  // damaged or oversized file is replaced and its damage recorded; every change is written to it.
  void keep_in(platform::files& fs, std::filesystem::path file);

  // Gives the incident an id; the detail is cut to max_incident_detail_bytes.
  void record(host_incident incident);
  // All kept incidents, oldest first, as [{"id", "kind", "at", "seconds"?, "detail"?}]; they stay kept.
  json pending();
  // Drops the kept incidents with these ids; unknown ids are ignored.
  void confirm(const std::vector<std::string>& ids);

 private:
  void save_locked();

  std::mutex mutex_;
  std::size_t limit_;
  std::vector<kept_incident> kept_;
  platform::files* fs_ = nullptr;
  std::filesystem::path file_;
};

// "take_host_incidents" (no arguments) and "confirm_host_incidents" ({"ids": [text...]}).
void register_incident_commands(command_table& table, host_incidents& incidents);

}  // namespace norvik::host
