#pragma once
// When the host gives up on its web view and how long it waits before making it again: the web
// content process failing three times within a minute means the view is made anew, and failed
// attempts to make it are retried with a growing wait.
#include <chrono>
#include <deque>

namespace norvik::host {

class page_recovery {
 public:
  using clock = std::chrono::steady_clock;
  static constexpr int failures_allowed = 3;
  static constexpr std::chrono::seconds failure_window{60};

  // A failure of the page's process at `now`; true when it is the third within a minute (the
  // failures counted so far are forgotten then).
  bool process_failed(clock::time_point now);

  // The wait before attempt `failed_attempts` + 1: 2, 5, 15, 30 s, then 60 s for good.
  static std::chrono::seconds retry_delay(int failed_attempts);

 private:
  std::deque<clock::time_point> failures_;
};

}  // namespace norvik::host
