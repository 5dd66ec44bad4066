#pragma once
// The watchdog's record of the client's runs, kept in the service folder where the child cannot write:
// when a live client last reported, the outage that is open, whether the last end was an approved exit,
// a log-off it forced, and the ends no client has been told about yet. The channel's threads feed it;
// the check cycle reads it. Every method takes the lock.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "host/core/json.h"
#include "platform/system.h"

namespace norvik::install {

// A client that has not reported for this long is not live.
inline constexpr std::uint64_t liveness_timeout_seconds = 15;

struct client_end {
  std::uint64_t last_alive_at = 0;  // the last report before the end
  std::uint64_t back_at = 0;        // the first report of the next client
  bool approved = false;            // the client had asked for the approved exit's pause
  std::optional<std::uint64_t> logged_off_at;
};

class run_record {
 public:
  // Reads the stored record (a missing or unreadable one starts empty). A client alive at the last
  // store opens an outage from then: the service itself was gone.
  run_record(platform::system& sys, std::filesystem::path file);

  // A peer the channel admitted, and its reports; either closes an open outage into an end.
  void admitted(std::uint32_t pid, std::uint32_t session);
  void reported(std::uint32_t pid, bool locked);
  // A connection of the peer ended; a client with none left is not live (it ended or hung up).
  void disconnected(std::uint32_t pid);
  // The approved exit's request: the pause's end (now + the pause length).
  std::uint64_t approve_exit();
  // The ends not yet handed out, as the page reads them; handed out once.
  json take_ends();

  // A client with an open connection reported within the liveness timeout.
  bool live() const;
  // A client still connected has not reported for more than `seconds`: it may be suspended or hung.
  bool connected_but_quiet(std::uint64_t seconds) const;
  // Opens the outage (from the last report) when none is open; true when it was opened now.
  bool open_outage();
  void logged_off();
  bool logged_off_in_outage() const;
  std::optional<std::uint32_t> client_session() const;  // of the last admitted client
  std::optional<std::uint64_t> last_report_of(std::uint32_t pid) const;

 private:
  void close_outage(std::uint64_t now);
  void store();

  platform::system& sys_;
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::uint64_t last_alive_at_ = 0;  // 0: never
  std::optional<std::uint64_t> outage_since_;
  std::optional<std::uint64_t> exit_approved_at_;
  std::optional<std::uint64_t> logged_off_at_;
  std::vector<client_end> pending_;
  std::optional<std::uint32_t> client_session_;
  struct peer_state {
    std::uint64_t last_report = 0;
    int connections = 0;
  };
  std::map<std::uint32_t, peer_state> peers_;
};

}  // namespace norvik::install
