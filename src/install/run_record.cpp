#include "install/run_record.h"

#include "host/core/watchdog_pause.h"

namespace norvik::install {
namespace {

// How long after an approved exit the client may still report before the request counts as unused.
constexpr std::uint64_t exit_grace_seconds = 15;
// The stored list stays small even when no client comes to collect it.
constexpr std::size_t pending_limit = 100;

std::optional<std::uint64_t> number(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

json end_json(const client_end& end) {
  json out{{"lastAliveAt", end.last_alive_at},
           {"backAt", end.back_at},
           {"goneSeconds", end.back_at - end.last_alive_at},
           {"approved", end.approved}};
  if (end.logged_off_at) out["loggedOffAt"] = *end.logged_off_at;
  return out;
}

std::optional<client_end> end_of(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto last = number(value, "lastAliveAt");
  auto back = number(value, "backAt");
  auto approved = value.find("approved");
  if (!last || !back || *back < *last || approved == value.end() || !approved->is_boolean()) return std::nullopt;
  return client_end{*last, *back, approved->get<bool>(), number(value, "loggedOffAt")};
}

}  // namespace

run_record::run_record(platform::system& sys, std::filesystem::path file) : sys_(sys), file_(std::move(file)) {
  auto text = sys_.fs.read_whole(file_);
  if (!text) return;
  auto stored = json::parse(*text, nullptr, false);
  if (!stored.is_object()) return;
  last_alive_at_ = number(stored, "lastAliveAt").value_or(0);
  outage_since_ = number(stored, "outageSince");
  exit_approved_at_ = number(stored, "exitApprovedAt");
  logged_off_at_ = number(stored, "loggedOffAt");
  if (auto ends = stored.find("pending"); ends != stored.end() && ends->is_array()) {
    for (const auto& value : *ends) {
      if (auto end = end_of(value)) pending_.push_back(*end);
    }
  }
  if (!outage_since_ && last_alive_at_ != 0) outage_since_ = last_alive_at_;
}

void run_record::store() {
  json ends = json::array();
  for (const auto& end : pending_) ends.push_back(end_json(end));
  json out{{"lastAliveAt", last_alive_at_}, {"pending", ends}};
  if (outage_since_) out["outageSince"] = *outage_since_;
  if (exit_approved_at_) out["exitApprovedAt"] = *exit_approved_at_;
  if (logged_off_at_) out["loggedOffAt"] = *logged_off_at_;
  (void)sys_.fs.write_whole(file_, out.dump());
}

void run_record::close_outage(std::uint64_t now) {
  if (outage_since_) {
    if (pending_.size() >= pending_limit) pending_.erase(pending_.begin());
    pending_.push_back(client_end{*outage_since_, now, exit_approved_at_.has_value(), logged_off_at_});
    outage_since_.reset();
    exit_approved_at_.reset();
    logged_off_at_.reset();
  } else if (exit_approved_at_ && now > *exit_approved_at_ + exit_grace_seconds) {
    exit_approved_at_.reset();  // the client asked to end and went on running
  }
  last_alive_at_ = now;
  store();
}

void run_record::admitted(std::uint32_t pid, std::uint32_t session) {
  std::lock_guard lock(mutex_);
  const auto now = sys_.env.unix_seconds();
  client_session_ = session;
  auto& peer = peers_[pid];
  peer.last_report = now;
  ++peer.connections;
  close_outage(now);
}

void run_record::reported(std::uint32_t pid, bool /*locked*/) {
  std::lock_guard lock(mutex_);
  const auto now = sys_.env.unix_seconds();
  peers_[pid].last_report = now;
  close_outage(now);
}

void run_record::disconnected(std::uint32_t pid) {
  std::lock_guard lock(mutex_);
  auto it = peers_.find(pid);
  if (it != peers_.end() && --it->second.connections <= 0) peers_.erase(it);
}

std::uint64_t run_record::approve_exit() {
  std::lock_guard lock(mutex_);
  const auto now = sys_.env.unix_seconds();
  exit_approved_at_ = now;
  store();
  return host::watchdog_pause_until(now);
}

json run_record::take_ends() {
  std::lock_guard lock(mutex_);
  json ends = json::array();
  for (const auto& end : pending_) ends.push_back(end_json(end));
  pending_.clear();
  store();
  return ends;
}

bool run_record::live() const {
  std::lock_guard lock(mutex_);
  const auto now = sys_.env.unix_seconds();
  for (const auto& [pid, peer] : peers_) {
    if (peer.connections > 0 && now <= peer.last_report + liveness_timeout_seconds) return true;
  }
  return false;
}

bool run_record::connected_but_quiet(std::uint64_t seconds) const {
  std::lock_guard lock(mutex_);
  const auto now = sys_.env.unix_seconds();
  for (const auto& [pid, peer] : peers_) {
    if (peer.connections > 0 && now > peer.last_report + seconds) return true;
  }
  return false;
}

bool run_record::open_outage() {
  std::lock_guard lock(mutex_);
  // Before any client has reported there is nothing that ended.
  if (outage_since_ || last_alive_at_ == 0) return false;
  outage_since_ = last_alive_at_;
  store();
  return true;
}

void run_record::logged_off() {
  std::lock_guard lock(mutex_);
  logged_off_at_ = sys_.env.unix_seconds();
  store();
}

bool run_record::logged_off_in_outage() const {
  std::lock_guard lock(mutex_);
  return logged_off_at_.has_value();
}

std::optional<std::uint32_t> run_record::client_session() const {
  std::lock_guard lock(mutex_);
  return client_session_;
}

std::optional<std::uint64_t> run_record::last_report_of(std::uint32_t pid) const {
  std::lock_guard lock(mutex_);
  auto it = peers_.find(pid);
  if (it == peers_.end()) return std::nullopt;
  return it->second.last_report;
}

}  // namespace norvik::install
