#include "host/shell/notify_icon_win.h"

#include <shellapi.h>

#include "platform/os_error.h"
#include "platform/utf16_win.h"

namespace norvik::host {
namespace {

constexpr UINT icon_id = 1;
constexpr UINT first_command = 1;

}  // namespace

notify_icon::~notify_icon() {
  // The icon stays for the life of the process; this only tidies up a shell that is taken down early.
  if (added_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner_;
    data.uID = icon_id;
    Shell_NotifyIconW(NIM_DELETE, &data);
  }
  if (menu_ != nullptr) DestroyMenu(menu_);
}

status notify_icon::add(HWND owner, UINT callback_message, const std::vector<tray_item>& items) {
  owner_ = owner;
  callback_message_ = callback_message;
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
  return notify(NIM_ADD);
}

void notify_icon::restore() {
  if (added_) (void)notify(NIM_ADD);
}

status notify_icon::notify(DWORD action) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = icon_id;
  data.uFlags = NIF_MESSAGE;
  data.uCallbackMessage = callback_message_;
  if (!Shell_NotifyIconW(action, &data)) return fail("Could not add the tray icon.");
  added_ = true;
  return {};
}

std::optional<std::string> notify_icon::pick() {
  if (menu_ == nullptr) return std::nullopt;
  POINT at{};
  GetCursorPos(&at);
  // The owner must be the foreground window, or the menu does not close when clicking elsewhere.
  SetForegroundWindow(owner_);
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, owner_, nullptr));
  PostMessageW(owner_, WM_NULL, 0, 0);
  if (chosen < first_command || chosen - first_command >= ids_.size()) return std::nullopt;
  return ids_[chosen - first_command];
}

}  // namespace norvik::host
