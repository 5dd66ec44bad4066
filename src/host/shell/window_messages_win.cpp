#include "host/shell/window_messages_win.h"

#include <wtsapi32.h>

namespace norvik::host {

namespace {

// The system menu (Alt+Space, Alt alone, a click on the window's icon) and the commands with which
// the menu or the keyboard would move, size or minimise the lock window.
bool refused_while_locked(WPARAM command) {
  switch (command & 0xFFF0) {
    case SC_KEYMENU:
    case SC_MOUSEMENU:
    case SC_MOVE:
    case SC_SIZE:
    case SC_MINIMIZE:
    case SC_MAXIMIZE:
      return true;
    default:
      return false;
  }
}

bool moved_or_sized(LPARAM lparam) {
  const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
  if (pos == nullptr) return false;
  return (pos->flags & SWP_NOMOVE) == 0 || (pos->flags & SWP_NOSIZE) == 0 || (pos->flags & SWP_HIDEWINDOW) != 0;
}

}  // namespace

std::optional<message_verdict> classify_window_message(UINT message, WPARAM wparam, LPARAM lparam,
                                                       bool focus_stays_inside, bool locked) {
  const message_verdict placement{window_event_kind::placement_changed, false};
  switch (message) {
    case WM_CLOSE:
      return message_verdict{window_event_kind::close_requested, true};
    case WM_SYSCOMMAND:
      // Alt+F4 and the taskbar's Close arrive as SC_CLOSE; answering it here keeps the WM_CLOSE that
      // DefWindowProc would send from counting the same request twice.
      if ((wparam & 0xFFF0) == SC_CLOSE) return message_verdict{window_event_kind::close_requested, true};
      if (locked && refused_while_locked(wparam)) return message_verdict{window_event_kind::other, true};
      return std::nullopt;
    case WM_CONTEXTMENU:
      // The system menu by Shift+F10 or a right click on the frame.
      if (locked) return message_verdict{window_event_kind::other, true};
      return std::nullopt;
    case WM_SIZE:
      if (locked && wparam == SIZE_MINIMIZED) return placement;
      return std::nullopt;
    case WM_WINDOWPOSCHANGED:
      if (locked && moved_or_sized(lparam)) return placement;
      return std::nullopt;
    case WM_DISPLAYCHANGE:
    case WM_DPICHANGED:
      if (locked) return placement;
      return std::nullopt;
    case WM_SETTINGCHANGE:
      if (locked && wparam == SPI_SETWORKAREA) return placement;
      return std::nullopt;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) return message_verdict{window_event_kind::focus_lost, false};
      return std::nullopt;
    case WM_KILLFOCUS:
      if (!focus_stays_inside) return message_verdict{window_event_kind::focus_lost, false};
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<session_change> session_change_of(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_WTSSESSION_CHANGE:
      switch (wparam) {
        case WTS_SESSION_LOCK:
          return session_change::locked;
        case WTS_SESSION_UNLOCK:
          return session_change::unlocked;
        case WTS_CONSOLE_DISCONNECT:
        case WTS_REMOTE_DISCONNECT:
          return session_change::disconnected;
        case WTS_CONSOLE_CONNECT:
        case WTS_REMOTE_CONNECT:
          return session_change::connected;
        default:
          return std::nullopt;
      }
    case WM_POWERBROADCAST:
      switch (wparam) {
        case PBT_APMSUSPEND:
          return session_change::suspend;
        case PBT_APMRESUMEAUTOMATIC:
        case PBT_APMRESUMESUSPEND:
          return session_change::resume;
        default:
          return std::nullopt;
      }
    case WM_QUERYENDSESSION:
      return (static_cast<DWORD>(lparam) & ENDSESSION_LOGOFF) != 0 ? session_change::ending_logoff
                                                                   : session_change::ending_shutdown;
    case WM_ENDSESSION:
      if (wparam == FALSE) return std::nullopt;  // cancelled: the session goes on
      return (static_cast<DWORD>(lparam) & ENDSESSION_LOGOFF) != 0 ? session_change::ending_logoff
                                                                   : session_change::ending_shutdown;
    default:
      return std::nullopt;
  }
}

bool is_tray_click(LPARAM notification) {
  const UINT what = LOWORD(notification);
  return what == WM_LBUTTONUP || what == WM_RBUTTONUP || what == WM_CONTEXTMENU;
}

}  // namespace norvik::host
