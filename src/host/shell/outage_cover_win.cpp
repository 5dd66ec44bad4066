/*
 * Keeps one popup window per monitor, all of one window class whose procedure paints the text and
 * turns away clicks and close requests. cover() registers the class, matches the number of windows
 * to the monitors, then places each on top without activating it. Windows lets only the thread
 * that created a window destroy it, so cover() and clear() belong on the same thread.
 */
#include "host/shell/outage_cover_win.h"

#include "platform/os_error.h"

namespace norvik::host {
namespace {

constexpr wchar_t cover_class_name[] = L"NorvikOutageCover";
constexpr COLORREF background = RGB(17, 24, 39);
constexpr COLORREF foreground = RGB(241, 245, 249);

void paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT area{};
  GetClientRect(window, &area);
  HBRUSH brush = CreateSolidBrush(background);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
  // 20 points in pixels at the window's DPI: 27 at 96 DPI, 40 at 144. The minus sign asks for
  // character height rather than cell height.
  const int height = -MulDiv(20, static_cast<int>(GetDpiForWindow(window)), 72);
  HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Malgun Gothic");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, foreground);
  DrawTextW(dc, outage_cover_text, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // A font still selected into a device context must not be deleted, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(font);
  EndPaint(window, &ps);
}

LRESULT CALLBACK cover_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      paint(window);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background is erased; paint() fills the whole client area, so erasing first
      // would only flicker.
      return 1;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATEANDEAT;  // a click neither activates it nor reaches anything below
    case WM_CLOSE:
    case WM_SYSCOMMAND:
      return 0;  // only the host removes it
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

status register_class() {
  // Runs once per process, and its result, a failure included, is what each later call gets.
  static const DWORD registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = cover_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = cover_class_name;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return GetLastError();
    return static_cast<DWORD>(ERROR_SUCCESS);
  }();
  if (registered != ERROR_SUCCESS) return fail(platform::os_error_text(registered));
  return {};
}

}  // namespace

outage_cover::~outage_cover() { clear(); }

status outage_cover::cover(const std::vector<platform::screen_rect>& monitors) {
  if (auto s = register_class(); !s) return s;
  while (windows_.size() > monitors.size()) {
    DestroyWindow(windows_.back());
    windows_.pop_back();
  }
  while (windows_.size() < monitors.size()) {
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, cover_class_name, L"Norvik",
                                  WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Windows made so far stay in windows_, so clear() still destroys them.
    if (window == nullptr) return fail(platform::last_os_error_text());
    windows_.push_back(window);
  }
  // Keeps the first error while the loop goes on, so one monitor's failure does not leave the rest
  // uncovered.
  status outcome;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& m = monitors[i];
    // A minimised window is restored first, as placing it would not bring it back.
    if (IsIconic(windows_[i])) ShowWindow(windows_[i], SW_SHOWNOACTIVATE);
    if (!SetWindowPos(windows_[i], HWND_TOPMOST, m.left, m.top, m.width(), m.height(),
                      SWP_NOACTIVATE | SWP_SHOWWINDOW) &&
        outcome)
      outcome = fail(platform::last_os_error_text());
  }
  return outcome;
}

void outage_cover::clear() {
  for (HWND window : windows_) DestroyWindow(window);
  windows_.clear();
}

}  // namespace norvik::host
