#pragma once
// A fresh folder under the system temp folder for tests of the real platform layer, removed afterwards.
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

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

}  // namespace norvik::platform::testing
