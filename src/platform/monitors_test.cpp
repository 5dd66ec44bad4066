#include "platform/monitors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvik::platform {
namespace {

using rects = std::vector<screen_rect>;

struct cover_case {
  std::string name;
  rects monitors;
  screen_rect own;
  rects expected;
};

class areas_to_cover_test : public ::testing::TestWithParam<cover_case> {};

// Every monitor the window does not cover must be covered, whatever the layout.
TEST_P(areas_to_cover_test, leaves_no_monitor_open) {
  const auto& c = GetParam();
  EXPECT_EQ(areas_to_cover(c.monitors, c.own), c.expected) << c.name;
}

const screen_rect primary{0, 0, 1920, 1080};
const screen_rect right_small{1920, 0, 3200, 1024};
const screen_rect left_of_primary{-1280, 200, 0, 1224};

INSTANTIATE_TEST_SUITE_P(
    layouts, areas_to_cover_test,
    ::testing::Values(
        cover_case{"one monitor", {primary}, primary, {}},
        cover_case{"window on the primary", {primary, right_small}, primary, {right_small}},
        cover_case{"window on the smaller secondary", {primary, right_small}, right_small, {primary}},
        cover_case{"three, one at negative coordinates",
                   {left_of_primary, primary, right_small},
                   primary,
                   {left_of_primary, right_small}},
        cover_case{"mirrored secondary reported twice", {primary, right_small, right_small}, primary, {right_small}},
        cover_case{"two heads both at the origin", {primary, {0, 0, 1024, 768}}, primary, {}},
        cover_case{"empty head ignored", {primary, {100, 100, 100, 100}}, primary, {}}),
    [](const auto& info) { return "case_" + std::to_string(info.index); });

}  // namespace
}  // namespace norvik::platform
