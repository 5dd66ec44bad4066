#pragma once
// Starting child processes. The program is an absolute path: the search lives in the tool runner.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace norvik::platform {

struct process_request {
  std::filesystem::path program;
  std::vector<std::string> args;  // without the program itself; each reaches the child unchanged
  bool hidden = false;            // Windows: CREATE_NO_WINDOW
};

struct captured_run {
  // Windows: GetExitCodeProcess. POSIX: the status given to exit(), or 128 + the signal number for a
  // process ended by a signal (the shells' convention).
  std::uint32_t exit_code = 0;
  std::string out;  // raw bytes of standard output
  std::string err;  // raw bytes of standard error
};

class processes {
 public:
  virtual ~processes() = default;
  // Stdin from the null device, both output streams drained concurrently, waits for the end.
  // Error: the OS error text of the failed start.
  virtual result<captured_run> run_captured(const process_request& request) = 0;
  // Streams inherited, waits for the end; returns the exit code (as in captured_run).
  virtual result<std::uint32_t> run_inherited(const process_request& request) = 0;
  // Streams inherited, does not wait; the process's handles are released at once.
  virtual status start_detached(const process_request& request) = 0;
};

processes& real_processes();

// Windows command-line quoting (CommandLineToArgvW / C runtime rules) of one argument.
std::string quote_windows_argument(const std::string& arg);

}  // namespace norvik::platform
