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
  LPARAM lparam = 0;
};

void expect_verdicts(const auto& cases, bool locked) {
  for (const auto& c : cases) {
    const auto verdict = classify_window_message(c.message, c.wparam, c.lparam, c.focus_inside, locked);
    ASSERT_EQ(verdict.has_value(), c.verdict.has_value()) << c.name;
    if (!verdict) continue;
    EXPECT_EQ(verdict->event, c.verdict->event) << c.name;
    EXPECT_EQ(verdict->swallow, c.verdict->swallow) << c.name;
  }
}

WINDOWPOS moved{nullptr, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER};
WINDOWPOS restacked{nullptr, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE};
LPARAM pos(WINDOWPOS& p) { return reinterpret_cast<LPARAM>(&p); }

TEST(WindowMessages, TurnsCloseRequestsAndFocusLossIntoRunEvents) {
  using enum window_event_kind;
  const std::array<message_case, 16> cases{{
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
      {"system menu by Alt+Space", WM_SYSCOMMAND, SC_KEYMENU, false, std::nullopt, ' '},
      {"minimised", WM_SIZE, SIZE_MINIMIZED, false, std::nullopt},
      {"moved", WM_WINDOWPOSCHANGED, 0, false, std::nullopt, pos(moved)},
      {"monitors changed", WM_DISPLAYCHANGE, 32, false, std::nullopt},
  }};
  expect_verdicts(cases, false);
}

// While locked, what a child does to the window itself: the ways into the system menu and the window
// commands are refused; a minimise or move that still happens (Win+D, another program) is answered.
TEST(WindowMessages, WhileLockedRefusesTheSystemMenuAndAnswersPlacementChanges) {
  using enum window_event_kind;
  const message_verdict refused{other, true};
  const message_verdict placement{placement_changed, false};
  const std::array<message_case, 15> cases{{
      {"system menu by Alt+Space", WM_SYSCOMMAND, SC_KEYMENU, false, refused, ' '},
      {"menu mode by Alt alone", WM_SYSCOMMAND, SC_KEYMENU, false, refused},
      {"system menu by mouse", WM_SYSCOMMAND, SC_MOUSEMENU, false, refused},
      {"Move item", WM_SYSCOMMAND, SC_MOVE, false, refused},
      {"Size item", WM_SYSCOMMAND, SC_SIZE, false, refused},
      {"Minimize item", WM_SYSCOMMAND, SC_MINIMIZE, false, refused},
      {"Maximize item", WM_SYSCOMMAND, SC_MAXIMIZE, false, refused},
      {"Shift+F10", WM_CONTEXTMENU, 0, false, refused},
      {"Alt+F4 still asks for the guardian", WM_SYSCOMMAND, SC_CLOSE, false, message_verdict{close_requested, true}},
      {"minimised (Win+D, Win+M)", WM_SIZE, SIZE_MINIMIZED, false, placement},
      {"moved", WM_WINDOWPOSCHANGED, 0, false, placement, pos(moved)},
      {"only restacked", WM_WINDOWPOSCHANGED, 0, false, std::nullopt, pos(restacked)},
      {"monitors changed", WM_DISPLAYCHANGE, 32, false, placement},
      {"DPI changed", WM_DPICHANGED, 0, false, placement},
      {"deactivated", WM_ACTIVATE, WA_INACTIVE, false, message_verdict{focus_lost, false}},
  }};
  expect_verdicts(cases, true);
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
