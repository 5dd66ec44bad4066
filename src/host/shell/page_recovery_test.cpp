/*
 * Checks the failure count and the table of waits with made-up times, so nothing here sleeps.
 */
#include "host/shell/page_recovery.h"

#include <gtest/gtest.h>

namespace norvik::host {
namespace {

using namespace std::chrono_literals;

TEST(page_recovery, the_third_process_failure_within_a_minute_gives_up_on_the_view) {
  struct failure_case {
    const char* name;
    std::vector<std::chrono::seconds> at;
    std::vector<bool> gives_up;
  };
  // The window's edge: at 59s the failure at 0s still counts and makes three, but at 60s it is
  // exactly a minute old and dropped, leaving two. In the third case the count restarts after 2s,
  // so 5s is the third again.
  for (const auto& c : {
           failure_case{"three in a minute", {0s, 10s, 59s}, {false, false, true}},
           failure_case{"the first one a minute old", {0s, 30s, 60s}, {false, false, false}},
           failure_case{
               "counted afresh after giving up", {0s, 1s, 2s, 3s, 4s, 5s}, {false, false, true, false, false, true}},
           failure_case{"slow failures never", {0s, 40s, 80s, 120s, 160s}, {false, false, false, false, false}},
       }) {
    // A fresh object for each case, as failures carry over between calls.
    page_recovery recovery;
    const auto start = page_recovery::clock::time_point{} + 1000h;
    for (std::size_t i = 0; i < c.at.size(); ++i) {
      EXPECT_EQ(recovery.process_failed(start + c.at[i]), c.gives_up[i]) << c.name << ", failure " << i + 1;
    }
  }
}

TEST(page_recovery, retries_wait_longer_up_to_a_minute) {
  EXPECT_EQ(page_recovery::retry_delay(0), 0s);
  EXPECT_EQ(page_recovery::retry_delay(1), 2s);
  EXPECT_EQ(page_recovery::retry_delay(2), 5s);
  EXPECT_EQ(page_recovery::retry_delay(4), 30s);
  EXPECT_EQ(page_recovery::retry_delay(5), 60s);
  EXPECT_EQ(page_recovery::retry_delay(500), 60s);
}

}  // namespace
}  // namespace norvik::host
