#include "host/shell/window_ops_win.h"

#include <shobjidl.h>

#include "platform/os_error.h"

namespace norvik::lock {
namespace {

constexpr UINT keep_z_and_activation = SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE;
constexpr UINT keep_place = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
// The frame a full-screen window gives up, and gets back afterwards.
constexpr LONG_PTR frame_bits = WS_CAPTION | WS_THICKFRAME;

status last_error() { return fail(platform::last_os_error_text()); }

status require_window(HWND window) {
  if (!IsWindow(window)) return fail(platform::os_error_text(ERROR_INVALID_WINDOW_HANDLE));
  return {};
}

int to_physical(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

UINT window_dpi(HWND window) {
  UINT dpi = GetDpiForWindow(window);
  return dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi;
}

result<RECT> monitor_area(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
    return fail(platform::last_os_error_text());
  }
  return info.rcMonitor;
}

result<LONG_PTR> window_long(HWND window, int index) {
  SetLastError(0);
  LONG_PTR value = GetWindowLongPtrW(window, index);
  if (value == 0 && GetLastError() != 0) return fail(platform::last_os_error_text());
  return value;
}

status set_window_long(HWND window, int index, LONG_PTR value) {
  SetLastError(0);
  if (SetWindowLongPtrW(window, index, value) == 0 && GetLastError() != 0) return last_error();
  return {};
}

status refresh_frame(HWND window) {
  if (!SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED | keep_z_and_activation))
    return last_error();
  return {};
}

status hresult_status(HRESULT hr) {
  if (FAILED(hr)) return fail(platform::os_error_text(static_cast<std::uint32_t>(hr)));
  return {};
}

// COM for the current thread for as long as the object lives; a thread that already runs COM in
// another apartment model is used as it is.
class com_scope {
 public:
  com_scope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~com_scope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  com_scope(const com_scope&) = delete;
  com_scope& operator=(const com_scope&) = delete;
  HRESULT usable() const { return hr_ == RPC_E_CHANGED_MODE ? S_OK : hr_; }

 private:
  HRESULT hr_;
};

void press_and_release_left_alt() {
  INPUT inputs[2] = {};
  inputs[0].type = INPUT_KEYBOARD;
  inputs[0].ki.wVk = VK_LMENU;
  inputs[1] = inputs[0];
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, inputs, sizeof(INPUT));
}

}  // namespace

status win32_window_ops::show() {
  if (auto s = require_window(window_); !s) return s;
  if (IsWindowVisible(window_)) return {};
  ShowWindow(window_, SW_SHOW);
  return {};
}

status win32_window_ops::focus() {
  if (auto s = require_window(window_); !s) return s;
  if (!IsWindowVisible(window_) || IsIconic(window_) || GetForegroundWindow() == window_) return {};
  if (SetForegroundWindow(window_)) return {};
  // The system refuses the foreground to a process that did not get the last input; a key event
  // of our own lifts that restriction.
  press_and_release_left_alt();
  SetForegroundWindow(window_);
  return {};
}

status win32_window_ops::set_always_on_top(bool on) {
  auto ex_style = window_long(window_, GWL_EXSTYLE);
  if (!ex_style) return fail(ex_style.error());
  if (!on) {
    if ((*ex_style & WS_EX_TOPMOST) == 0) return {};
    if (!SetWindowPos(window_, HWND_NOTOPMOST, 0, 0, 0, 0, keep_place)) return last_error();
    return {};
  }
  // Raised on every request, topmost already or not: another program that keeps a topmost window of
  // its own (Task Manager's "Always on top" and the like) would otherwise stay above the lock.
  if (!SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, keep_place)) return last_error();
  if (window_above(window_) != nullptr) {
    // Leaving the topmost band and entering it again puts the window at the very top of the band,
    // where a plain raise can leave it below a window that was raised later.
    SetWindowPos(window_, HWND_NOTOPMOST, 0, 0, 0, 0, keep_place);
    if (!SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, keep_place)) return last_error();
  }
  return {};
}

HWND window_above(HWND window) {
  RECT mine{};
  if (!GetWindowRect(window, &mine)) return nullptr;
  for (HWND above = GetWindow(window, GW_HWNDPREV); above != nullptr; above = GetWindow(above, GW_HWNDPREV)) {
    if (!IsWindowVisible(above) || IsIconic(above) || GetWindow(above, GW_OWNER) == window) continue;
    RECT theirs{};
    RECT overlap{};
    if (GetWindowRect(above, &theirs) && IntersectRect(&overlap, &mine, &theirs)) return above;
  }
  return nullptr;
}

status win32_window_ops::set_skip_taskbar(bool skip) {
  if (auto s = require_window(window_); !s) return s;
  com_scope com;
  if (auto s = hresult_status(com.usable()); !s) return s;
  ITaskbarList* taskbar = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                reinterpret_cast<void**>(&taskbar));
  if (auto s = hresult_status(hr); !s) return s;
  hr = taskbar->HrInit();
  if (SUCCEEDED(hr)) hr = skip ? taskbar->DeleteTab(window_) : taskbar->AddTab(window_);
  taskbar->Release();
  return hresult_status(hr);
}

status win32_window_ops::set_style_bit(int index, LONG_PTR bit, bool on) {
  auto style = window_long(window_, index);
  if (!style) return fail(style.error());
  if (((*style & bit) != 0) == on) return {};
  if (auto s = set_window_long(window_, index, on ? (*style | bit) : (*style & ~bit)); !s) return s;
  return refresh_frame(window_);
}

status win32_window_ops::set_minimizable(bool on) { return set_style_bit(GWL_STYLE, WS_MINIMIZEBOX, on); }

status win32_window_ops::set_maximizable(bool on) { return set_style_bit(GWL_STYLE, WS_MAXIMIZEBOX, on); }

status win32_window_ops::set_closable(bool on) {
  if (auto s = require_window(window_); !s) return s;
  HMENU menu = GetSystemMenu(window_, FALSE);
  if (menu == nullptr) return fail("The window has no system menu.");
  UINT state = GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND);
  if (state == static_cast<UINT>(-1)) return fail("The window's system menu has no Close item.");
  if (((state & MF_GRAYED) == 0) == on) return {};
  EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
  return {};
}

status win32_window_ops::set_fullscreen(bool on) {
  if (auto s = require_window(window_); !s) return s;
  if (on && fullscreen_) return recover_fullscreen();
  if (on == fullscreen_) return {};
  return on ? enter_fullscreen() : leave_fullscreen();
}

status win32_window_ops::recover_fullscreen() {
  // No trust in the remembered state: the window may have been minimised, moved or resized since,
  // or its monitor changed resolution, DPI or place.
  if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  auto area = monitor_area(window_);
  if (!area) return fail(area.error());
  auto style = window_long(window_, GWL_STYLE);
  if (!style) return fail(style.error());
  RECT now{};
  if (!GetWindowRect(window_, &now)) return last_error();
  const bool framed = (*style & frame_bits) != 0;
  if (!framed && EqualRect(&now, &*area)) return {};
  if (framed) {
    if (auto s = set_window_long(window_, GWL_STYLE, *style & ~frame_bits); !s) return s;
  }
  if (!SetWindowPos(window_, nullptr, area->left, area->top, area->right - area->left, area->bottom - area->top,
                    SWP_FRAMECHANGED | keep_z_and_activation))
    return last_error();
  return {};
}

status win32_window_ops::set_other_monitors_covered(bool on) {
  if (auto s = require_window(window_); !s) return s;
  if (!on) {
    covers_.clear();
    return {};
  }
  if (monitors_ == nullptr) return fail("No monitor list was given to the window.");
  auto all = monitors_->monitors();
  if (!all) return fail(all.error());
  auto own = monitor_area(window_);
  if (!own) return fail(own.error());
  return covers_.cover(platform::areas_to_cover(*all, {own->left, own->top, own->right, own->bottom}));
}

status win32_window_ops::enter_fullscreen() {
  // A minimised window would be moved while staying minimised.
  if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(window_, &placement)) return last_error();
  auto area = monitor_area(window_);
  if (!area) return fail(area.error());
  auto style = window_long(window_, GWL_STYLE);
  if (!style) return fail(style.error());
  if (auto s = set_window_long(window_, GWL_STYLE, *style & ~frame_bits); !s) return s;
  if (!SetWindowPos(window_, nullptr, area->left, area->top, area->right - area->left, area->bottom - area->top,
                    SWP_FRAMECHANGED | keep_z_and_activation)) {
    status failed = last_error();
    (void)set_window_long(window_, GWL_STYLE, *style);
    return failed;
  }
  saved_placement_ = placement;
  saved_frame_bits_ = *style & frame_bits;
  fullscreen_ = true;
  return {};
}

status win32_window_ops::leave_fullscreen() {
  // Only the frame comes back: the other style bits may have changed while in full screen.
  auto style = window_long(window_, GWL_STYLE);
  if (!style) return fail(style.error());
  if (auto s = set_window_long(window_, GWL_STYLE, *style | saved_frame_bits_); !s) return s;
  if (!SetWindowPlacement(window_, &saved_placement_)) return last_error();
  if (auto s = refresh_frame(window_); !s) return s;
  fullscreen_ = false;
  return {};
}

status win32_window_ops::set_position(int x, int y) {
  if (auto s = require_window(window_); !s) return s;
  UINT dpi = window_dpi(window_);
  if (!SetWindowPos(window_, nullptr, to_physical(x, dpi), to_physical(y, dpi), 0, 0,
                    SWP_NOSIZE | keep_z_and_activation))
    return last_error();
  return {};
}

status win32_window_ops::set_size(int width, int height) {
  if (auto s = require_window(window_); !s) return s;
  // The frame's thickness as the window has it now, so a shell that draws its own frame
  // (custom non-client area) gets exactly the inner size asked for.
  RECT outer{};
  RECT inner{};
  if (!GetWindowRect(window_, &outer) || !GetClientRect(window_, &inner)) return last_error();
  int frame_width = (outer.right - outer.left) - (inner.right - inner.left);
  int frame_height = (outer.bottom - outer.top) - (inner.bottom - inner.top);
  UINT dpi = window_dpi(window_);
  if (!SetWindowPos(window_, nullptr, 0, 0, to_physical(width, dpi) + frame_width,
                    to_physical(height, dpi) + frame_height, SWP_NOMOVE | keep_z_and_activation))
    return last_error();
  return {};
}

status win32_window_ops::center() {
  if (auto s = require_window(window_); !s) return s;
  RECT outer{};
  if (!GetWindowRect(window_, &outer)) return last_error();
  auto area = monitor_area(window_);
  if (!area) return fail(area.error());
  int x = area->left + ((area->right - area->left) - (outer.right - outer.left)) / 2;
  int y = area->top + ((area->bottom - area->top) - (outer.bottom - outer.top)) / 2;
  if (!SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | keep_z_and_activation)) return last_error();
  return {};
}

status win32_window_ops::unminimize() {
  if (auto s = require_window(window_); !s) return s;
  if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  return {};
}

status win32_window_ops::start_dragging() {
  if (auto s = require_window(window_); !s) return s;
  POINT cursor{};
  if (!GetCursorPos(&cursor)) return last_error();
  // As if the title bar had been pressed where the cursor is: the system's move loop follows the
  // mouse until the button is released.
  ReleaseCapture();
  if (!PostMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y))) return last_error();
  return {};
}

}  // namespace norvik::lock
