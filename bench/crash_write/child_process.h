#pragma once
// The writer child of the kill-during-write harness: started with its standard output on a pipe, killed
// without warning (SIGKILL, TerminateProcess), and everything it printed up to then collected.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace norvik::bench {

class child_process {
 public:
  virtual ~child_process() = default;
  // Blocks until the child has printed a line starting with `marker` (or ended); false if it ended.
  virtual bool wait_for_line(const std::string& marker) = 0;
  // Kills the child at once, waits for its end and returns everything it printed.
  virtual std::string kill_and_collect() = 0;
};

std::unique_ptr<child_process> start_child(const std::filesystem::path& program, const std::vector<std::string>& args);

// The child's side: its progress lines reach the parent byte for byte (no "\r\n" on Windows).
void use_binary_output();

// Uniformly random sleep, so kills land at any point of a write.
void sleep_for(std::chrono::microseconds duration);

}  // namespace norvik::bench
