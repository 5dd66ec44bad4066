#pragma once
// The host's incidents on disk, so that an outage that ends with the client killed or restarted is
// still reported: one small JSON list in the client's own data folder, written whole (temporary file,
// renamed) after every change. What is read back is checked entry by entry; the file is the child's
// to edit, so a damaged or oversized one is dropped and the damage itself kept as an incident.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/json.h"
#include "platform/files.h"
#include "platform/result.h"

namespace norvik::host {

struct host_incident {
  std::string kind;
  std::chrono::system_clock::time_point at;
  std::optional<double> seconds;  // how long it lasted, when it lasted
  std::string detail;             // empty: none
};

// An incident as the host keeps it: with the id it was given when it was recorded, which the page
// reports it under.
struct kept_incident {
  std::string id;
  host_incident incident;
};

inline constexpr std::string_view incidents_file_damaged_incident = "incidents_file_damaged";
// Far above 200 incidents with their longest details; a larger file was not written by the host.
inline constexpr std::size_t max_incidents_file_bytes = 256 * 1024;
// A detail longer than this is cut (at a character boundary) when it is recorded.
inline constexpr std::size_t max_incident_detail_bytes = 500;

// "2026-05-01T08:30:00.250Z"
std::string iso_utc(std::chrono::system_clock::time_point at);
// Exactly the form iso_utc writes, with a real date and time; nothing else.
std::optional<std::chrono::system_clock::time_point> parse_iso_utc(std::string_view text);

// {"id", "kind", "at", "seconds"?, "detail"?}
json incident_json(const kept_incident& kept);

struct loaded_incidents {
  std::vector<kept_incident> kept;
  // Why some or all of the file was dropped; empty when nothing was.
  std::string damage;
};

// A missing file is an empty list. A file that cannot be read, is larger than the limit, is not
// UTF-8 JSON or not a list yields nothing and says why; entries of the wrong shape are left out and
// counted. Never fails.
loaded_incidents load_incidents(platform::files& fs, const std::filesystem::path& file);

status save_incidents(platform::files& fs, const std::filesystem::path& file, const std::vector<kept_incident>& kept);

}  // namespace norvik::host
