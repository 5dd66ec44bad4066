/*
 * Drives page_watch through crashes, missed start limits and recoveries on clocks moved by hand.
 * The helper struct passes its current times to each call and collects the incidents that come
 * back, so a test can check both the returned step and everything reported so far.
 */
#include "host/shell/page_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace norvik::host {
namespace {

using namespace std::chrono_literals;
using load = page_watch::load;

// A watch with a clock the test moves.
struct watched {
  page_watch watch;
  page_watch::clock::time_point now = page_watch::clock::time_point{} + 1000h;
  page_watch::wall_clock::time_point wall = page_watch::wall_clock::now();
  std::vector<host_incident> incidents;

  page_watch::step keep(page_watch::step s) {
    if (s.incident) incidents.push_back(*s.incident);
    return s;
  }
  // Moves both clocks together, so an outage's start on the wall clock and its length on the
  // steady clock agree.
  void pass(std::chrono::seconds d) {
    now += d;
    wall += d;
  }
  page_watch::step fail() { return keep(watch.process_failed(now, wall, "The page's process crashed.")); }
  page_watch::step ran() { return keep(watch.ran(now, wall)); }
};

TEST(page_watch, a_failed_process_is_loaded_again_at_once_until_the_third_in_a_minute) {
  watched w;
  w.watch.loading();
  w.ran();
  EXPECT_EQ(w.fail().next, load::now);
  w.pass(20s);
  EXPECT_EQ(w.fail().next, load::now);
  w.pass(20s);
  // Failures at 0, 20 and 40 s: all three lie within the minute.
  const auto third = w.fail();
  EXPECT_EQ(third.next, load::later) << "the third within a minute: no page for a while";
  EXPECT_EQ(third.wait, 2s);
  EXPECT_TRUE(w.watch.in_outage());
  ASSERT_EQ(w.incidents.size(), 3u);
  for (const auto& incident : w.incidents) {
    EXPECT_EQ(incident.kind, "renderer_failed");
    EXPECT_EQ(incident.detail, "The page's process crashed.");
  }
}

TEST(page_watch, slow_failures_never_start_an_outage) {
  watched w;
  for (int i = 0; i < 6; ++i) {
    w.watch.loading();
    w.ran();
    EXPECT_EQ(w.fail().next, load::now) << "failure " << i + 1;
    // At 35 s apart, the failure two back is 70 s old and already dropped, so at most two ever
    // count.
    w.pass(35s);
  }
  EXPECT_FALSE(w.watch.in_outage());
}

// The child keeps killing the page: each load that fails waits longer, and only one outage is
// reported, with its whole length, once a page runs again.
TEST(page_watch, an_outage_waits_longer_after_each_failed_load_and_is_reported_once_when_the_page_runs) {
  watched w;
  w.watch.loading();
  w.ran();
  // Three failures at the same instant start the outage; process_failed() does not need a load or
  // a call from the page in between.
  w.fail();
  w.fail();
  const auto start = w.now;
  const auto started_wall = w.wall;
  std::vector<std::chrono::seconds> waits{w.fail().wait};
  // Each round waits as told and then fails again, which makes seven failed attempts with the one
  // that began the outage.
  for (int i = 0; i < 6; ++i) {
    w.pass(waits.back());
    w.watch.loading();
    waits.push_back(w.fail().wait);
  }
  EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{2s, 5s, 15s, 30s, 60s, 60s, 60s}));
  // The three are the crashes up to the start of the outage.
  EXPECT_EQ(w.incidents.size(), 3u) << "failed loads during the outage are not reported one by one";

  w.pass(60s);
  w.watch.loading();
  w.pass(3s);
  // Seven failed attempts put the wait at 60 s, so this load has 90 s to run.
  EXPECT_EQ(w.watch.limit(), page_watch::start_limit + 60s);
  const auto back = w.ran();
  ASSERT_TRUE(back.incident.has_value());
  EXPECT_EQ(back.incident->kind, "webview_outage");
  EXPECT_EQ(back.incident->at, started_wall);
  // The waits of 2, 5, 15, 30, 60 and 60 s, then 60 s and 3 s more: 235 s from the third crash.
  EXPECT_DOUBLE_EQ(*back.incident->seconds, std::chrono::duration<double>(w.now - start).count());
  EXPECT_EQ(back.incident->detail, "The page's process failed three times within a minute.");
  EXPECT_FALSE(w.watch.in_outage());
  EXPECT_FALSE(w.ran().incident.has_value()) << "the same page calling again is not a second return";

  w.pass(120s);
  // The count was emptied when the outage began and crashes during it were not added, so this is
  // the first of three.
  EXPECT_EQ(w.fail().next, load::now) << "after the outage a single failure loads at once again";
}

TEST(page_watch, a_page_that_does_not_run_within_its_limit_starts_the_outage) {
  struct limit_case {
    const char* name;
    bool page_ran;
    bool newer_load;
    bool outage;
  };
  // In the last case the limit belongs to load 1 while load 2 is current, so it is ignored
  // although no page ran.
  for (const auto& c : {limit_case{"never ran", false, false, true}, limit_case{"ran in time", true, false, false},
                        limit_case{"an older load's limit", false, true, false}}) {
    watched w;
    const int first = w.watch.loading();
    if (c.page_ran) w.ran();
    if (c.newer_load) w.watch.loading();
    w.pass(page_watch::start_limit);
    const auto s = w.keep(w.watch.start_limit_passed(first, w.now, w.wall));
    EXPECT_EQ(w.watch.in_outage(), c.outage) << c.name;
    EXPECT_EQ(s.next, c.outage ? load::later : load::none) << c.name;
    if (!c.outage) continue;
    // One failed attempt adds 2 s: 32 s in all.
    EXPECT_EQ(w.watch.limit(), page_watch::start_limit + 2s) << "a busy machine gets longer for the next load";
    w.watch.loading();
    const auto back = w.ran();
    ASSERT_TRUE(back.incident.has_value()) << c.name;
    EXPECT_EQ(back.incident->detail, "The page did not run within 30 s.");
  }
}

}  // namespace
}  // namespace norvik::host
