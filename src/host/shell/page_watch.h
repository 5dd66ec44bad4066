#pragma once
// How the Linux shell keeps its page: a load gets 30 s to run (to call the host), a page process
// that fails is loaded again at once until it fails three times within a minute, and then, as when
// the page does not run in time, the outage begins: the page is loaded again after a growing wait
// (page_recovery's), the shell covers an enrolled PC, and once the page runs again the outage is an
// incident for it to report. Platform-free; the shell turns each step into timers and loads.
#include <chrono>
#include <optional>
#include <string>

#include "host/core/stored_incidents.h"
#include "host/shell/page_recovery.h"

namespace norvik::host {

class page_watch {
 public:
  using clock = std::chrono::steady_clock;
  using wall_clock = std::chrono::system_clock;
  static constexpr std::chrono::seconds start_limit{30};

  enum class load { none, now, later };
  struct step {
    load next = load::none;
    std::chrono::seconds wait{0};  // before a later load
    std::optional<host_incident> incident;
  };

  // A load of the page begins; the number names it for start_limit_passed.
  int loading();
  // How long the current load may take to run: start_limit, and longer after each failed load, so a
  // machine too busy to start the page in 30 s is not kept from ever starting it.
  std::chrono::seconds limit() const { return start_limit + page_recovery::retry_delay(failed_attempts_); }
  // The page of the current load called the host.
  step ran(clock::time_point now, wall_clock::time_point wall);
  // The page's web process ended without being asked to.
  step process_failed(clock::time_point now, wall_clock::time_point wall, const std::string& why);
  // The start limit of load `load_number` is over; nothing happens when that page ran or a newer
  // load has begun since.
  step start_limit_passed(int load_number, clock::time_point now, wall_clock::time_point wall);

  // No page runs and the outage's waits are under way.
  bool in_outage() const { return outage_since_.has_value(); }

 private:
  step outage_step(clock::time_point now, wall_clock::time_point wall, std::string why);

  page_recovery recovery_;
  int load_number_ = 0;
  bool running_ = false;
  int failed_attempts_ = 0;
  std::optional<clock::time_point> outage_since_;
  wall_clock::time_point outage_started_{};
  std::string outage_detail_;
};

}  // namespace norvik::host
