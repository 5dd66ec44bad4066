#pragma once
// Which Win32 messages of the main window are run events, and whether the window procedure lets the
// system act on them. Kept apart from the window procedure so it is tested without a window.
#include <windows.h>

#include <optional>

#include "host/shell/session_events.h"
#include "host/shell/window_shell.h"

namespace norvik::host {

struct message_verdict {
  window_event_kind event = window_event_kind::other;
  // True when the message must not reach DefWindowProc (a refused close).
  bool swallow = false;
};

// `focus_stays_inside`: for WM_KILLFOCUS, the window taking the focus is the main window itself or one
// of its children (the web view), which is not a loss of focus. `locked`: the lock flag. While locked
// the system menu and the window commands that move, size or minimise are refused, and a minimise, a
// move or resize, and a change of the monitors are placement changes (the shell runs the guard for
// them once the change is over).
std::optional<message_verdict> classify_window_message(UINT message, WPARAM wparam, LPARAM lparam,
                                                       bool focus_stays_inside, bool locked);

// The session, power and end-of-session messages that the page hears of: WM_WTSSESSION_CHANGE (lock,
// unlock, console and remote connect and disconnect), WM_POWERBROADCAST (suspend; both resume
// notifications, so a resume is heard even when the system sends only the automatic one),
// WM_QUERYENDSESSION (shutdown, or logoff with ENDSESSION_LOGOFF) and a WM_ENDSESSION that goes ahead.
// nullopt for every other message and code.
std::optional<session_change> session_change_of(UINT message, WPARAM wparam, LPARAM lparam);

// True for the tray icon's notification of a finished left or right click.
bool is_tray_click(LPARAM notification);

}  // namespace norvik::host
