#pragma once
// A monitor layout for tests: whatever the test puts in, or the failure it chooses.
#include <optional>
#include <string>
#include <vector>

#include "platform/monitors.h"

namespace norvik::platform {

class fake_monitors final : public monitor_list {
 public:
  std::vector<screen_rect> layout;
  std::optional<std::string> failure;
  int queries = 0;

  result<std::vector<screen_rect>> monitors() override {
    ++queries;
    if (failure) return fail(*failure);
    return layout;
  }
};

}  // namespace norvik::platform
