#include "host/run_events.h"

#include <gtest/gtest.h>

#include "host/window_shell_fake.h"
#include "lock/lock_flag.h"

namespace norvik::host {
namespace {

using strings = std::vector<std::string>;

// Restores the process-wide flag so tests do not leak lock state into each other.
class RunEvents : public testing::Test {
 protected:
  void TearDown() override { lock::exchange_lock_flag(false); }
};

TEST_F(RunEvents, CloseRequestEmitsExitAuthOncePerRequestLockedOrNot) {
  for (bool locked : {false, true}) {
    lock::exchange_lock_flag(locked);
    fake_shell_app app;
    handle_run_event(app, {"main", window_event_kind::close_requested});
    handle_run_event(app, {"main", window_event_kind::close_requested});
    EXPECT_EQ(app.emitted, (strings{"request-exit-auth", "request-exit-auth"})) << locked;
    EXPECT_TRUE(app.main.calls.empty()) << locked;
    EXPECT_FALSE(app.exit_status.has_value());
  }
}

TEST_F(RunEvents, CloseRequestOfAnUnknownWindowEmitsNothing) {
  fake_shell_app app;
  handle_run_event(app, {"other", window_event_kind::close_requested});
  EXPECT_TRUE(app.emitted.empty());
}

TEST_F(RunEvents, FocusLostWhileLockedPullsTheWindowBack) {
  lock::exchange_lock_flag(true);
  fake_shell_app app;
  app.main.state.foreground = false;
  handle_run_event(app, {"main", window_event_kind::focus_lost});
  EXPECT_EQ(app.main.calls, (strings{"show", "set_always_on_top(true)", "set_fullscreen(true)", "focus"}));
  EXPECT_TRUE(app.main.state.always_on_top);
  EXPECT_TRUE(app.main.state.fullscreen);
  EXPECT_TRUE(app.main.state.foreground);
  EXPECT_TRUE(app.emitted.empty());
}

TEST_F(RunEvents, FocusLostWhileUnlockedLeavesTheWindowAlone) {
  fake_shell_app app;
  app.main.state.foreground = false;
  const auto before = app.main.state;
  handle_run_event(app, {"main", window_event_kind::focus_lost});
  EXPECT_TRUE(app.main.calls.empty());
  EXPECT_EQ(app.main.state, before);
}

TEST_F(RunEvents, OtherEventsDoNothing) {
  lock::exchange_lock_flag(true);
  fake_shell_app app;
  handle_run_event(app, {"main", window_event_kind::other});
  EXPECT_TRUE(app.main.calls.empty());
  EXPECT_TRUE(app.emitted.empty());
}

TEST_F(RunEvents, FocusLostOfAMissingWindowWhileLockedDoesNothing) {
  lock::exchange_lock_flag(true);
  fake_shell_app app;
  app.has_main = false;
  handle_run_event(app, {"main", window_event_kind::focus_lost});
  EXPECT_TRUE(app.main.calls.empty());
}

}  // namespace
}  // namespace norvik::host
