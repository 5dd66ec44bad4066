#include "host/core/host_incidents.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "host/core/machine_id.h"
#include "host/core/typed_command.h"
#include "platform/random.h"
#include "platform/unicode_text.h"

namespace norvik::host {
namespace {

// A random id, so that the page's report of the incident can carry it as its request id; a counter
// when the random source fails (the page then reports it under an id of its own).
std::string new_incident_id() {
  std::array<std::byte, 16> random{};
  if (platform::random_bytes(random)) return format_uuid_v4(random);
  static std::atomic<unsigned> next{1};
  return std::to_string(next++);
}

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::string cut_detail(std::string detail) {
  if (detail.size() <= max_incident_detail_bytes) return detail;
  std::size_t end = max_incident_detail_bytes;
  while (end > 0 && (static_cast<unsigned char>(detail[end]) & 0xC0) == 0x80) --end;
  detail.resize(end);
  return detail;
}

}  // namespace

void host_incidents::keep_in(platform::files& fs, std::filesystem::path file) {
  loaded_incidents loaded = load_incidents(fs, file);
  const std::lock_guard lock(mutex_);
  fs_ = &fs;
  file_ = std::move(file);
  kept_.insert(kept_.begin(), std::make_move_iterator(loaded.kept.begin()), std::make_move_iterator(loaded.kept.end()));
  if (!loaded.damage.empty()) {
    kept_.push_back({new_incident_id(),
                     {std::string(incidents_file_damaged_incident), std::chrono::system_clock::now(), std::nullopt,
                      cut_detail(std::move(loaded.damage))}});
  }
  if (kept_.size() > limit_)
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(kept_.size() - limit_));
  // A damaged file is replaced at once, so it is reported once rather than at every start.
  if (!loaded.damage.empty() || !kept_.empty()) save_locked();
}

void host_incidents::record(host_incident incident) {
  incident.detail = cut_detail(std::move(incident.detail));
  if (!platform::check_utf8(incident.detail)) incident.detail = "(not UTF-8)";
  std::string id = new_incident_id();
  const std::lock_guard lock(mutex_);
  kept_.push_back({std::move(id), std::move(incident)});
  if (kept_.size() > limit_)
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(kept_.size() - limit_));
  save_locked();
}

json host_incidents::pending() {
  const std::lock_guard lock(mutex_);
  json out = json::array();
  for (const kept_incident& incident : kept_) out.push_back(incident_json(incident));
  return out;
}

void host_incidents::confirm(const std::vector<std::string>& ids) {
  const std::lock_guard lock(mutex_);
  const auto before = kept_.size();
  std::erase_if(kept_, [&](const kept_incident& incident) {
    return std::find(ids.begin(), ids.end(), incident.id) != ids.end();
  });
  if (kept_.size() != before) save_locked();
}

// A file that cannot be written leaves the incidents in memory: they are still handed to the page
// while this process runs.
void host_incidents::save_locked() {
  if (fs_ != nullptr) (void)save_incidents(*fs_, file_, kept_);
}

void register_incident_commands(command_table& table, host_incidents& incidents) {
  add_command(table, "take_host_incidents", [&incidents]() -> result<json> { return incidents.pending(); });
  add_command(table, "confirm_host_incidents", {"ids"}, [&incidents](const json& ids) -> result<json> {
    if (!ids.is_array()) return fail("ids must be a list of texts.");
    std::vector<std::string> named;
    for (const json& id : ids) {
      if (!id.is_string()) return fail("ids must be a list of texts.");
      named.push_back(id.get<std::string>());
    }
    incidents.confirm(named);
    return json(nullptr);
  });
}

}  // namespace norvik::host
