#include "host/shell/notify_icon_win.h"

#include <shellapi.h>

#include "host/shell/window_messages_win.h"
#include "platform/os_error.h"
#include "platform/utf16_win.h"

namespace norvik::host {
namespace {

constexpr UINT icon_id = 1;
constexpr UINT first_command = 1;
constexpr UINT callback_message = WM_APP + 1;
constexpr UINT_PTR retry_timer = 1;
constexpr wchar_t owner_class[] = L"NorvikTrayOwner";

}  // namespace

notify_icon::~notify_icon() {
  // The icon stays for the life of the process; this only tidies up a shell that is taken down early.
  if (shown_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner_;
    data.uID = icon_id;
    Shell_NotifyIconW(NIM_DELETE, &data);
  }
  if (owner_ != nullptr) {
    SetWindowLongPtrW(owner_, GWLP_USERDATA, 0);
    DestroyWindow(owner_);
  }
  if (menu_ != nullptr) DestroyMenu(menu_);
}

status notify_icon::add(const std::vector<tray_item>& items, HICON icon, const std::wstring& tooltip,
                        pick_handler on_pick, UINT retry_ms) {
  icon_ = icon;
  tooltip_ = tooltip;
  on_pick_ = std::move(on_pick);
  retry_ms_ = retry_ms;
  menu_ = CreatePopupMenu();
  if (menu_ == nullptr) return fail(platform::last_os_error_text());
  for (const tray_item& item : items) {
    const std::wstring label = platform::to_utf16(item.label);
    const auto command = static_cast<UINT_PTR>(first_command + ids_.size());
    if (!AppendMenuW(menu_, MF_STRING | MF_ENABLED, command, label.c_str())) {
      return fail(platform::last_os_error_text());
    }
    ids_.push_back(item.id);
  }
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.lpszClassName = owner_class;
  if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail(platform::last_os_error_text());
  }
  // A top-level window that is never shown (a message-only window would not hear "TaskbarCreated",
  // which is broadcast to top-level windows); tool window: no taskbar button.
  owner_ = CreateWindowExW(WS_EX_TOOLWINDOW, owner_class, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, this);
  if (owner_ == nullptr) return fail(platform::last_os_error_text());
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  // Some systems deliver the broadcast only to windows that let it through the message filter.
  ChangeWindowMessageFilterEx(owner_, taskbar_created_, MSGFLT_ALLOW, nullptr);
  if (!try_add()) SetTimer(owner_, retry_timer, retry_ms_, nullptr);
  return {};
}

bool notify_icon::try_add() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = icon_id;
  data.uFlags = NIF_MESSAGE | NIF_TIP | (icon_ != nullptr ? NIF_ICON : 0);
  data.uCallbackMessage = callback_message;
  data.hIcon = icon_;
  lstrcpynW(data.szTip, tooltip_.c_str(), static_cast<int>(std::size(data.szTip)));
  shown_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  if (!shown_) {
    // Already there (a second add after a restart message that was not one): take it as shown.
    shown_ = Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
  }
  return shown_;
}

std::optional<std::string> notify_icon::pick() {
  if (menu_ == nullptr) return std::nullopt;
  POINT at{};
  GetCursorPos(&at);
  // The menu closes on a click elsewhere only when its owner is the foreground window; that owner
  // is the hidden window, so the main window stays where it is.
  SetForegroundWindow(owner_);
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, owner_, nullptr));
  PostMessageW(owner_, WM_NULL, 0, 0);
  if (chosen < first_command || chosen - first_command >= ids_.size()) return std::nullopt;
  return ids_[chosen - first_command];
}

LRESULT notify_icon::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == callback_message) {
    if (is_tray_click(lparam)) {
      if (auto id = pick(); id && on_pick_) on_pick_(*id);
    }
    return 0;
  }
  if (message == WM_TIMER && wparam == retry_timer) {
    if (try_add()) KillTimer(owner_, retry_timer);
    return 0;
  }
  if (message == taskbar_created_ && taskbar_created_ != 0) {
    // The taskbar restarted (or started late) and knows no icons: add ours again.
    shown_ = false;
    if (!try_add()) SetTimer(owner_, retry_timer, retry_ms_, nullptr);
    return 0;
  }
  return DefWindowProcW(owner_, message, wparam, lparam);
}

LRESULT CALLBACK notify_icon::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<notify_icon*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr || self->owner_ == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

}  // namespace norvik::host
