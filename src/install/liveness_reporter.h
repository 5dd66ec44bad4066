#pragma once
// The client's end of the liveness channel: a thread that tells the watchdog every five seconds that
// this client is alive and which lock state it has applied (reconnecting when the channel drops), and
// the two questions the page asks through it: the approved exit's pause and the record of past ends.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "host/core/command_table.h"
#include "host/core/json.h"
#include "platform/result.h"

namespace norvik::install {

inline constexpr std::chrono::seconds liveness_report_period{5};

// The wait before the next attempt after `failures` attempts in a row found no watchdog: a dropped
// channel is tried again after a second, a watchdog that stays away no more often than the reports
// go out, so that a client without one does not wake every second and the gap stays well inside
// the watchdog's timeout once it is back.
std::chrono::milliseconds liveness_retry_wait(unsigned failures);

class liveness_reporter {
 public:
  liveness_reporter(std::string address, bool require_service, std::function<bool()> applied_lock)
      : address_(std::move(address)), require_service_(require_service), applied_lock_(std::move(applied_lock)) {}

  // Starts the reporting thread (once); it runs for the life of the process.
  void start();
  result<std::uint64_t> request_exit_pause();
  // {"ends": [...], "events": [...]}: each end with lastAliveAt, backAt, goneSeconds (unix seconds),
  // approved, loggedOffAt; each event with type, at (unix seconds) and account where it names one.
  result<json> fetch_record();

 private:
  result<json> ask(const std::string& line);

  std::string address_;
  bool require_service_;
  std::function<bool()> applied_lock_;
  bool started_ = false;
};

// `get_run_record`: the watchdog's record of the client's ends since the last ask, or null when the
// watchdog cannot be reached.
void register_liveness_commands(host::command_table& table, liveness_reporter& reporter);

}  // namespace norvik::install
