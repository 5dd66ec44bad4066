#include "host/shell/window_messages_win.h"

#include <gtest/gtest.h>

#include <array>

namespace norvik::host {
namespace {

struct message_case {
  const char* name;
  UINT message;
  WPARAM wparam;
  bool focus_inside;
  std::optional<message_verdict> verdict;
};

TEST(WindowMessages, TurnsCloseRequestsAndFocusLossIntoRunEvents) {
  using enum window_event_kind;
  const std::array<message_case, 12> cases{{
      {"WM_CLOSE", WM_CLOSE, 0, false, message_verdict{close_requested, true}},
      {"SC_CLOSE (Alt+F4, taskbar)", WM_SYSCOMMAND, SC_CLOSE, false, message_verdict{close_requested, true}},
      {"SC_CLOSE with the low bits set", WM_SYSCOMMAND, SC_CLOSE | 0x2, false, message_verdict{close_requested, true}},
      {"SC_MINIMIZE", WM_SYSCOMMAND, SC_MINIMIZE, false, std::nullopt},
      {"SC_MOVE", WM_SYSCOMMAND, SC_MOVE, false, std::nullopt},
      {"deactivated", WM_ACTIVATE, WA_INACTIVE, false, message_verdict{focus_lost, false}},
      {"activated", WM_ACTIVATE, WA_ACTIVE, false, std::nullopt},
      {"activated by click", WM_ACTIVATE, WA_CLICKACTIVE, false, std::nullopt},
      {"focus to another window", WM_KILLFOCUS, 0, false, message_verdict{focus_lost, false}},
      {"focus to the web view inside", WM_KILLFOCUS, 0, true, std::nullopt},
      {"destroy", WM_DESTROY, 0, false, std::nullopt},
      {"quit from the session", WM_QUERYENDSESSION, 0, false, std::nullopt},
  }};
  for (const auto& c : cases) {
    const auto verdict = classify_window_message(c.message, c.wparam, c.focus_inside);
    ASSERT_EQ(verdict.has_value(), c.verdict.has_value()) << c.name;
    if (!verdict) continue;
    EXPECT_EQ(verdict->event, c.verdict->event) << c.name;
    EXPECT_EQ(verdict->swallow, c.verdict->swallow) << c.name;
  }
}

TEST(WindowMessages, OpensTheTrayMenuOnLeftAndRightClicksOnly) {
  EXPECT_TRUE(is_tray_click(WM_LBUTTONUP));
  EXPECT_TRUE(is_tray_click(WM_RBUTTONUP));
  EXPECT_TRUE(is_tray_click(WM_CONTEXTMENU));
  EXPECT_FALSE(is_tray_click(WM_MOUSEMOVE));
  EXPECT_FALSE(is_tray_click(WM_LBUTTONDOWN));
  EXPECT_FALSE(is_tray_click(WM_LBUTTONDBLCLK));
}

}  // namespace
}  // namespace norvik::host
