#pragma once
// In-memory stand-in for starting processes: records every request and answers from a script.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace norvik::platform {

class fake_processes : public processes {
 public:
  enum class mode { captured, inherited, detached };

  struct call {
    mode how;
    process_request request;
  };

  // What the next run of any kind answers; when nothing is queued a run exits 0 with no output.
  struct scripted {
    result<captured_run> outcome = captured_run{};
  };

  void push_result(captured_run run) { queue_.push_back({std::move(run)}); }
  void push_exit(std::uint32_t exit_code, std::string out = {}, std::string err = {}) {
    push_result(captured_run{exit_code, std::move(out), std::move(err)});
  }
  void push_start_failure(std::string text) { queue_.push_back({fail(std::move(text))}); }

  const std::vector<call>& calls() const { return calls_; }

  // What list_running answers: these processes, or the failure when one is set.
  std::vector<running_process> running;
  std::optional<std::string> listing_failure;
  int listings = 0;

  result<captured_run> run_captured(const process_request& request) override;
  result<std::uint32_t> run_inherited(const process_request& request) override;
  status start_detached(const process_request& request) override;
  result<std::vector<running_process>> list_running() override {
    ++listings;
    if (listing_failure) return fail(*listing_failure);
    return running;
  }

 private:
  result<captured_run> next(mode how, const process_request& request);

  std::deque<scripted> queue_;
  std::vector<call> calls_;
};

}  // namespace norvik::platform
