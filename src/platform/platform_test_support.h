#pragma once
// A fresh folder under the system temp folder for tests of the real platform layer, removed afterwards.
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/system.h"

namespace norvik::platform::testing {

// The running system, for tests of the real platform layer (the product makes it only in main).
inline system real_system() { return {real_environment(), real_files(), real_processes()}; }

class temp_folder {
 public:
  temp_folder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("norvik-test-" + std::to_string(real_environment().process_id()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;
  ~temp_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What a program run as the client runs its tools (stdin from the null device, both outputs captured)
// gave; code -1 when it could not be started.
struct run_outcome {
  int code = -1;
  std::string out, err;
};

inline run_outcome run_program(const std::filesystem::path& program, std::vector<std::string> args) {
  auto done = real_processes().run_captured({program, std::move(args), false});
  run_outcome o;
  if (done) {
    o.code = static_cast<int>(done->exit_code);
    o.out = std::move(done->out);
    o.err = std::move(done->err);
  }
  return o;
}

}  // namespace norvik::platform::testing
