#include "host/shell/window_messages_win.h"

#include <gtest/gtest.h>
#include <wtsapi32.h>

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

TEST(WindowMessages, SessionPowerAndEndOfSessionMessagesBecomeSessionChanges) {
  using enum session_change;
  struct row {
    const char* name;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    std::optional<session_change> change;
  } rows[] = {
      {"Win+L", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1, locked},
      {"unlock", WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 1, unlocked},
      {"switch user away", WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, 1, disconnected},
      {"remote away", WM_WTSSESSION_CHANGE, WTS_REMOTE_DISCONNECT, 1, disconnected},
      {"back at the console", WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, 1, connected},
      {"remote in", WM_WTSSESSION_CHANGE, WTS_REMOTE_CONNECT, 1, connected},
      {"logon of a session", WM_WTSSESSION_CHANGE, WTS_SESSION_LOGON, 1, std::nullopt},
      {"remote control", WM_WTSSESSION_CHANGE, WTS_SESSION_REMOTE_CONTROL, 1, std::nullopt},
      {"suspend", WM_POWERBROADCAST, PBT_APMSUSPEND, 0, suspend},
      {"automatic resume", WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, resume},
      {"resume by the user", WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0, resume},
      {"power source changed", WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0, std::nullopt},
      {"shutdown asked", WM_QUERYENDSESSION, 0, 0, ending_shutdown},
      {"logoff asked", WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF), ending_logoff},
      {"shutdown goes ahead", WM_ENDSESSION, TRUE, 0, ending_shutdown},
      {"logoff goes ahead", WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF), ending_logoff},
      {"end cancelled", WM_ENDSESSION, FALSE, static_cast<LPARAM>(ENDSESSION_LOGOFF), std::nullopt},
      {"an unrelated message", WM_SIZE, WTS_SESSION_LOCK, 0, std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(session_change_of(r.message, r.wparam, r.lparam), r.change) << r.name;
}

}  // namespace
}  // namespace norvik::host
