#pragma once
// Starting child processes. The program is an absolute path: the search lives in the tool runner.
#include <chrono>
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
  // Waited runs only: a process (with what it started) still running after this long is ended and
  // the run fails with "<file> did not end within <n> s and was stopped". Zero: no limit.
  std::chrono::milliseconds time_limit{0};
};

// The failure text of a run that hit its time limit.
std::string time_limit_text(const process_request& request);

struct captured_run {
  // Windows: GetExitCodeProcess. POSIX: the status given to exit(), or 128 + the signal number for a
  // process ended by a signal (the shells' convention).
  std::uint32_t exit_code = 0;
  std::string out;  // raw bytes of standard output
  std::string err;  // raw bytes of standard error
};

struct running_process {
  std::uint32_t pid = 0;
  // Windows: the logon session (ProcessIdToSessionId). POSIX: the user id.
  std::uint32_t session = 0;
  // The full path of its executable; empty when it cannot be read (another user's, a protected one).
  std::filesystem::path image;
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
  // Every process there is now.
  virtual result<std::vector<running_process>> list_running() = 0;
};

processes& real_processes();

// The system's process list, for the implementations of list_running.
result<std::vector<running_process>> list_running_processes();

// True when both name the same executable file by their full paths (Windows: case-insensitive).
bool same_image(const std::filesystem::path& a, const std::filesystem::path& b);

// Processes other than `self` (by id) running the executable `image`; with `same_session`, only those
// in the session of `self`. A look-alike of the same file name elsewhere does not count.
int count_other_instances(const std::vector<running_process>& all, std::uint32_t self,
                          const std::filesystem::path& image, bool same_session);

// Windows command-line quoting (CommandLineToArgvW / C runtime rules) of one argument.
std::string quote_windows_argument(const std::string& arg);

}  // namespace norvik::platform
