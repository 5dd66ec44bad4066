/*
 * Turns page events into steps that the caller carries out. An outage lasts from the first
 * outage_step() to the next ran(), and failed_attempts_ is above 0 exactly while outage_since_ is
 * set.
 */
#include "host/shell/page_watch.h"

#include <cmath>

#include "host/core/host_incidents.h"

namespace norvik::host {

int page_watch::loading() {
  running_ = false;
  return ++load_number_;
}

page_watch::step page_watch::ran(clock::time_point now, wall_clock::time_point wall) {
  (void)wall;
  // A page may call the host many times; only the first call after a load or failure counts.
  if (running_) return {};
  running_ = true;
  failed_attempts_ = 0;
  if (!outage_since_) return {};
  const std::chrono::duration<double> lasted = now - *outage_since_;
  step done;
  // The length comes from the steady clock, so a change of the wall clock cannot distort it, and
  // is rounded to tenths: 3.14 s becomes 3.1.
  done.incident = host_incident{std::string(webview_outage_incident), outage_started_,
                                std::round(lasted.count() * 10) / 10, outage_detail_};
  outage_since_.reset();
  return done;
}

page_watch::step page_watch::process_failed(clock::time_point now, wall_clock::time_point wall,
                                            const std::string& why) {
  running_ = false;
  // During the outage each failed load only lengthens the wait; the outage is reported once, whole.
  if (outage_since_) return outage_step(now, wall, why);
  step failed;
  failed.incident = host_incident{std::string(renderer_failed_incident), wall, std::nullopt, why};
  if (!recovery_.process_failed(now)) {
    failed.next = load::now;
    return failed;
  }
  step outage = outage_step(now, wall, "The page's process failed three times within a minute.");
  // This step carries the third failure; the outage's own incident comes from ran().
  outage.incident = std::move(failed.incident);
  return outage;
}

page_watch::step page_watch::start_limit_passed(int load_number, clock::time_point now, wall_clock::time_point wall) {
  if (load_number != load_number_ || running_) return {};
  return outage_step(now, wall, "The page did not run within " + std::to_string(start_limit.count()) + " s.");
}

page_watch::step page_watch::outage_step(clock::time_point now, wall_clock::time_point wall, std::string why) {
  if (!outage_since_) {
    outage_since_ = now;
    outage_started_ = wall;
    outage_detail_ = std::move(why);
  }
  ++failed_attempts_;
  // Counted before the lookup, so an outage's first wait is 2 s.
  return {load::later, page_recovery::retry_delay(failed_attempts_), std::nullopt};
}

}  // namespace norvik::host
