#include "host/shell/window_messages_win.h"

namespace norvik::host {

std::optional<message_verdict> classify_window_message(UINT message, WPARAM wparam, bool focus_stays_inside) {
  switch (message) {
    case WM_CLOSE:
      return message_verdict{window_event_kind::close_requested, true};
    case WM_SYSCOMMAND:
      // Alt+F4 and the taskbar's Close arrive as SC_CLOSE; answering it here keeps the WM_CLOSE that
      // DefWindowProc would send from counting the same request twice.
      if ((wparam & 0xFFF0) == SC_CLOSE) return message_verdict{window_event_kind::close_requested, true};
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

bool is_tray_click(LPARAM notification) {
  const UINT what = LOWORD(notification);
  return what == WM_LBUTTONUP || what == WM_RBUTTONUP || what == WM_CONTEXTMENU;
}

}  // namespace norvik::host
