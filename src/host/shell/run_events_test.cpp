/*
 * Feeds window events to handle_run_event() with a fake app and the real lock flag and focus
 * guard, then checks what was emitted and which calls the window received. Close requests go to
 * the page whatever the lock state, while the guarded events act on the window only when the flag
 * is set. The flag outlives each test, so tests that need it locked set it themselves and the
 * fixture clears it afterwards.
 */
#include "host/shell/run_events.h"

#include <gtest/gtest.h>

#include "host/shell/window_shell_fake.h"
#include "lock/lock_flag.h"
#include "lock/system_lock_mode.h"

namespace norvik::host {
namespace {

using strings = std::vector<std::string>;

// The lock as the client hands it to the shell.
const lock_hooks hooks{lock::lock_flag_set, lock::apply_focus_guard, nullptr, nullptr, nullptr};

// Restores the process-wide flag so tests do not leak lock state into each other.
class RunEvents : public testing::Test {
 protected:
  void TearDown() override { lock::exchange_lock_flag(false); }
};

// Two requests give two messages: the handler neither merges repeats nor looks at the lock for a
// close, and it leaves both the window and the app running.
TEST_F(RunEvents, CloseRequestEmitsExitAuthOncePerRequestLockedOrNot) {
  for (bool locked : {false, true}) {
    lock::exchange_lock_flag(locked);
    fake_shell_app app;
    handle_run_event(app, {"main", window_event_kind::close_requested}, hooks);
    handle_run_event(app, {"main", window_event_kind::close_requested}, hooks);
    EXPECT_EQ(app.emitted, (strings{"request-exit-auth", "request-exit-auth"})) << locked;
    EXPECT_TRUE(app.main.calls.empty()) << locked;
    EXPECT_FALSE(app.exit_status.has_value());
  }
}

// The label finds no window, so the request is dropped before anything is emitted.
TEST_F(RunEvents, CloseRequestOfAnUnknownWindowEmitsNothing) {
  fake_shell_app app;
  handle_run_event(app, {"other", window_event_kind::close_requested}, hooks);
  EXPECT_TRUE(app.emitted.empty());
}

// Losing the focus, being minimised or moved, and a change of the monitors all call the guard.
class GuardedEvents : public RunEvents, public testing::WithParamInterface<window_event_kind> {};

// Starts from a minimised window in the background and compares the whole list of calls, so their
// order matters too: focus comes last, after the window is shown, restored and full screen.
TEST_P(GuardedEvents, WhileLockedPullTheWindowBack) {
  lock::exchange_lock_flag(true);
  fake_shell_app app;
  app.main.state.foreground = false;
  app.main.state.minimized = true;
  handle_run_event(app, {"main", GetParam()}, hooks);
  EXPECT_EQ(app.main.calls, (strings{"show", "unminimize", "set_always_on_top(true)", "set_fullscreen(true)",
                                     "set_other_monitors_covered(true)", "focus"}));
  EXPECT_FALSE(app.main.state.minimized);
  EXPECT_TRUE(app.main.state.always_on_top);
  EXPECT_TRUE(app.main.state.fullscreen);
  EXPECT_TRUE(app.main.state.foreground);
  EXPECT_TRUE(app.emitted.empty());
}

// The flag is left clear here, so the handler returns before it looks up the window; comparing the
// whole state also catches a change that no call recorded.
TEST_P(GuardedEvents, WhileUnlockedLeaveTheWindowAlone) {
  fake_shell_app app;
  app.main.state.foreground = false;
  const auto before = app.main.state;
  handle_run_event(app, {"main", GetParam()}, hooks);
  EXPECT_TRUE(app.main.calls.empty());
  EXPECT_EQ(app.main.state, before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GuardedEvents,
                         testing::Values(window_event_kind::focus_lost, window_event_kind::placement_changed));

// Locked on purpose: with the flag clear, the test would pass even if this kind reached the guard.
TEST_F(RunEvents, OtherEventsDoNothing) {
  lock::exchange_lock_flag(true);
  fake_shell_app app;
  handle_run_event(app, {"main", window_event_kind::other}, hooks);
  EXPECT_TRUE(app.main.calls.empty());
  EXPECT_TRUE(app.emitted.empty());
}

// The guard takes a reference, so the handler has to stop at the null window before calling it.
TEST_F(RunEvents, FocusLostOfAMissingWindowWhileLockedDoesNothing) {
  lock::exchange_lock_flag(true);
  fake_shell_app app;
  app.has_main = false;
  handle_run_event(app, {"main", window_event_kind::focus_lost}, hooks);
  EXPECT_TRUE(app.main.calls.empty());
}

}  // namespace
}  // namespace norvik::host
