#include "host/core/host_incidents.h"

#include <cstdio>
#include <utility>

#include "host/core/typed_command.h"

namespace norvik::host {

void host_incidents::record(host_incident incident) {
  const std::lock_guard lock(mutex_);
  kept_.push_back(std::move(incident));
  if (kept_.size() > limit_)
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(kept_.size() - limit_));
}

json host_incidents::take() {
  std::vector<host_incident> taken;
  {
    const std::lock_guard lock(mutex_);
    taken.swap(kept_);
  }
  json out = json::array();
  for (const host_incident& incident : taken) {
    json entry{{"kind", incident.kind}, {"at", iso_utc(incident.at)}};
    if (incident.seconds) entry["seconds"] = *incident.seconds;
    if (!incident.detail.empty()) entry["detail"] = incident.detail;
    out.push_back(std::move(entry));
  }
  return out;
}

std::string iso_utc(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto ms = time_point_cast<milliseconds>(at);
  const auto day = floor<days>(ms);
  const year_month_day date{day};
  const hh_mm_ss time{ms - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return text;
}

void register_incident_commands(command_table& table, host_incidents& incidents) {
  add_command(table, "take_host_incidents", [&incidents]() -> result<json> { return incidents.take(); });
}

}  // namespace norvik::host
