#pragma once
// Tests only: a machine data folder of the test's own. Off Windows the root follows $PROGRAMDATA, so it
// is pointed at a fresh temporary folder for the test's lifetime and put back afterwards.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "host/core/names.h"
#include "platform/platform_test_support.h"

namespace norvik::host::testing {

class scratch_machine_data {
 public:
  scratch_machine_data() {
    if (const char* value = std::getenv("PROGRAMDATA")) saved_ = value;
    ::setenv("PROGRAMDATA", root_.path().c_str(), 1);
  }
  scratch_machine_data(const scratch_machine_data&) = delete;
  scratch_machine_data& operator=(const scratch_machine_data&) = delete;
  ~scratch_machine_data() {
    if (saved_) {
      ::setenv("PROGRAMDATA", saved_->c_str(), 1);
    } else {
      ::unsetenv("PROGRAMDATA");
    }
  }

  // Pointing a variable elsewhere cannot be refused; these match the Windows helper's.
  bool ready() const { return true; }
  std::string refusal() const { return {}; }
  // <root>/Norvik, absent when the test starts.
  std::filesystem::path path() const { return root_.path() / names::machine_data_folder; }

 private:
  platform::testing::temp_folder root_;
  std::optional<std::string> saved_;
};

}  // namespace norvik::host::testing
