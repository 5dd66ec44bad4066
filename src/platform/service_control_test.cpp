/*
 * Pins the numbers reported for each state: running is 4 and accepts 1 | 4 = 5, stopped is 1 and
 * accepts 0.
 */
#include "platform/service_control.h"

#include <gtest/gtest.h>

namespace norvik::platform {
namespace {

TEST(service_status, running_accepts_stop_and_shutdown_and_stopped_accepts_nothing) {
  EXPECT_EQ(status_fields_for(service_state::running), (service_status_fields{0x10, 4, 5, 0, 0, 0, 0}));
  EXPECT_EQ(status_fields_for(service_state::stopped), (service_status_fields{0x10, 1, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace norvik::platform
