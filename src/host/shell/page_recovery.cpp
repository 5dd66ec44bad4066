/*
 * Counts recent process failures in a sliding window and turns a number of failed attempts into a
 * wait.
 */
#include "host/shell/page_recovery.h"

#include <array>

namespace norvik::host {

bool page_recovery::process_failed(clock::time_point now) {
  while (!failures_.empty() && now - failures_.front() >= failure_window) failures_.pop_front();
  failures_.push_back(now);
  if (failures_.size() < failures_allowed) return false;
  failures_.clear();
  return true;
}

std::chrono::seconds page_recovery::retry_delay(int failed_attempts) {
  static constexpr std::array<int, 4> steps{2, 5, 15, 30};
  if (failed_attempts <= 0) return std::chrono::seconds{0};
  const auto index = static_cast<std::size_t>(failed_attempts - 1);
  // Four failed attempts read index 3, 30 s; five give index 4, past the table, so 60 s.
  return std::chrono::seconds{index < steps.size() ? steps[index] : 60};
}

}  // namespace norvik::host
