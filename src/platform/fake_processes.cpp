/*
 * Sends the three ways of starting a process through one function, which records the request and
 * then takes the oldest queued outcome. All three share that queue, so a test must queue outcomes
 * in the order the code starts processes.
 */
#include "platform/fake_processes.h"

namespace norvik::platform {

result<captured_run> fake_processes::next(mode how, const process_request& request) {
  // Recorded before the queue is consulted, so scripted start failures appear among the calls too.
  calls_.push_back({how, request});
  if (queue_.empty()) return captured_run{};
  auto outcome = std::move(queue_.front().outcome);
  queue_.pop_front();
  return outcome;
}

result<captured_run> fake_processes::run_captured(const process_request& request) {
  return next(mode::captured, request);
}

result<std::uint32_t> fake_processes::run_inherited(const process_request& request) {
  auto outcome = next(mode::inherited, request);
  if (!outcome) return fail(outcome.error());
  return outcome->exit_code;
}

status fake_processes::start_detached(const process_request& request) {
  auto outcome = next(mode::detached, request);
  if (!outcome) return fail(outcome.error());
  return {};
}

}  // namespace norvik::platform
