#include "host/shell/cover_windows_win.h"

#include "platform/os_error.h"

namespace norvik::host {
namespace {

constexpr wchar_t cover_class_name[] = L"NorvikLockCover";
// The lock screen's darkest background colour.
constexpr COLORREF cover_colour = RGB(17, 24, 39);

LRESULT CALLBACK cover_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATEANDEAT;  // a click neither activates it nor reaches anything
    case WM_CLOSE:
      return 0;  // only lock mode removes it
    case WM_SYSCOMMAND:
      return 0;
    case WM_DPICHANGED:
      // Placed in the physical pixels of its own monitor already: the suggested size (scaled from
      // the monitor it was made on) would leave a seam or overlap.
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

status register_class() {
  static const DWORD registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = cover_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = CreateSolidBrush(cover_colour);
    wc.lpszClassName = cover_class_name;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return GetLastError();
    return static_cast<DWORD>(ERROR_SUCCESS);
  }();
  if (registered != ERROR_SUCCESS) return fail(platform::os_error_text(registered));
  return {};
}

}  // namespace

cover_windows::~cover_windows() { clear(); }

status cover_windows::cover(const std::vector<platform::screen_rect>& areas) {
  if (auto s = register_class(); !s) return s;
  while (windows_.size() > areas.size()) {
    DestroyWindow(windows_.back());
    windows_.pop_back();
  }
  while (windows_.size() < areas.size()) {
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, cover_class_name, L"", WS_POPUP,
                                  0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return fail(platform::last_os_error_text());
    windows_.push_back(window);
  }
  status outcome;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const auto& a = areas[i];
    if (IsIconic(windows_[i])) ShowWindow(windows_[i], SW_SHOWNOACTIVATE);
    if (!SetWindowPos(windows_[i], HWND_TOPMOST, a.left, a.top, a.width(), a.height(),
                      SWP_NOACTIVATE | SWP_SHOWWINDOW) &&
        outcome)
      outcome = fail(platform::last_os_error_text());
  }
  return outcome;
}

void cover_windows::clear() {
  for (HWND window : windows_) DestroyWindow(window);
  windows_.clear();
}

}  // namespace norvik::host
