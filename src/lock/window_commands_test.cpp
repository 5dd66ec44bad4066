/*
 * Runs the alert and drag commands against a fake window that records its calls in order and can
 * be told to refuse one. The tests compare the recorded calls, the resulting window state and the
 * error text. The lock flag lives outside the fixture, so it is reset around each test.
 */
#include "lock/window_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/fake_window_ops.h"
#include "lock/lock_flag.h"
#include "lock/system_lock_mode.h"

namespace norvik::lock {
namespace {

using calls = std::vector<std::string>;

class window_commands_test : public ::testing::Test {
 protected:
  void SetUp() override { exchange_lock_flag(false); }
  // Runs after a failed ASSERT too, so a test that locks cannot leave later ones locked.
  void TearDown() override { exchange_lock_flag(false); }
  fake_window_ops window;
};

TEST_F(window_commands_test, alert_restores_a_minimised_window_and_brings_it_in_front) {
  window.state.minimized = true;
  window.state.foreground = false;
  ASSERT_TRUE(set_window_alert_mode(window, true));
  EXPECT_EQ(window.calls, (calls{"show", "unminimize", "set_always_on_top(true)", "focus"}));
  EXPECT_FALSE(window.state.minimized);
  EXPECT_TRUE(window.state.always_on_top && window.state.foreground);
}

TEST_F(window_commands_test, alert_failures) {
  struct alert_case {
    std::string failing;
    // Whether the whole command reports the failure; a refused unminimize is ignored and the
    // remaining steps still run.
    bool fails;
    calls made;
  };
  const alert_case cases[] = {
      {"show", true, {"show"}},
      {"unminimize", false, {"show", "unminimize", "set_always_on_top(true)", "focus"}},
      {"set_always_on_top", true, {"show", "unminimize", "set_always_on_top(true)"}},
      {"focus", true, {"show", "unminimize", "set_always_on_top(true)", "focus"}},
  };
  for (const auto& c : cases) {
    // A fresh fake per case keeps earlier calls and failures out of the comparison.
    fake_window_ops w;
    w.fail_on(c.failing, "refused: " + c.failing);
    auto result = set_window_alert_mode(w, true);
    EXPECT_EQ(!result, c.fails) << c.failing;
    if (!result) {
      EXPECT_EQ(result.error(), "refused: " + c.failing);
    }
    // The refused call is itself recorded, but nothing after it may be.
    EXPECT_EQ(w.calls, c.made) << c.failing;
  }
}

TEST_F(window_commands_test, alert_off_while_unlocked_only_clears_always_on_top) {
  ASSERT_TRUE(set_window_alert_mode(window, true));
  const auto before = window.state;
  // Drops the calls made by switching the alert on, so the list below holds only those of
  // switching it off.
  window.calls.clear();
  ASSERT_TRUE(set_window_alert_mode(window, false));
  EXPECT_EQ(window.calls, calls{"set_always_on_top(false)"});
  EXPECT_FALSE(window.state.always_on_top);
  EXPECT_EQ(std::make_pair(window.state.x, window.state.y), std::make_pair(before.x, before.y));
}

TEST_F(window_commands_test, alert_off_reports_the_shell_message) {
  window.fail_on("set_always_on_top(false)", "gone");
  auto result = set_window_alert_mode(window, false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "gone");
}

TEST_F(window_commands_test, alert_off_while_locked_keeps_the_lock_window) {
  // Locks through the real command, so the state saved next is that of a locked window and must
  // survive the alert's end unchanged.
  ASSERT_TRUE(set_system_lock_mode(window, true));
  const auto locked = window.state;
  window.calls.clear();
  ASSERT_TRUE(set_window_alert_mode(window, false));
  EXPECT_TRUE(window.calls.empty());
  EXPECT_EQ(window.state, locked);
}

TEST_F(window_commands_test, drag_is_refused_while_locked) {
  // Sets the flag alone, which leaves the window untouched: the empty call list then shows that
  // the refusal came before start_dragging.
  exchange_lock_flag(true);
  auto result = start_window_drag(window);
  ASSERT_FALSE(result);
  // Spelled out instead of using drag_locked_message, so a change to the wording fails here.
  EXPECT_EQ(result.error(), "Window dragging is disabled while Norvik is locked.");
  EXPECT_TRUE(window.calls.empty());
}

TEST_F(window_commands_test, drag_starts_the_move_loop_while_unlocked) {
  ASSERT_TRUE(start_window_drag(window));
  EXPECT_EQ(window.calls, calls{"start_dragging"});
  EXPECT_TRUE(window.state.dragging);

  fake_window_ops failing;
  failing.fail_on("start_dragging", "no mouse button");
  auto result = start_window_drag(failing);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "no mouse button");
}

}  // namespace
}  // namespace norvik::lock
