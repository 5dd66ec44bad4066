#pragma once
// The notification-area icon with its popup menu: the application's icon with the tooltip "Norvik",
// the menu opening on a left click as on a right click. A hidden window of its own receives the
// icon's notifications and owns the menu, so choosing an item or dismissing the menu never brings
// the main window forward; it also re-adds the icon when the taskbar restarts ("TaskbarCreated")
// and keeps trying while the taskbar is not there yet (at logon).
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/shell/window_shell.h"
#include "platform/result.h"

namespace norvik::host {

class notify_icon {
 public:
  using pick_handler = std::function<void(std::string_view id)>;

  notify_icon() = default;
  ~notify_icon();
  notify_icon(const notify_icon&) = delete;
  notify_icon& operator=(const notify_icon&) = delete;

  // Creates the menu and the hidden window and adds the icon; `icon` stays owned by the caller and
  // must outlive this. Fails when the menu or the window cannot be made; a taskbar that refuses the
  // icon is asked again every `retry_ms` until it takes it.
  status add(const std::vector<tray_item>& items, HICON icon, const std::wstring& tooltip, pick_handler on_pick,
             UINT retry_ms = 2000);
  // True once the taskbar holds the icon.
  bool shown() const { return shown_; }
  // The hidden window that owns the menu (for tests).
  HWND owner() const { return owner_; }

  // Opens the menu at the cursor and returns the chosen item's id (nullopt when dismissed).
  std::optional<std::string> pick();

 private:
  bool try_add();
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
  HICON icon_ = nullptr;
  std::wstring tooltip_;
  std::vector<std::string> ids_;
  pick_handler on_pick_;
  UINT taskbar_created_ = 0;
  UINT retry_ms_ = 2000;
  bool shown_ = false;
};

}  // namespace norvik::host
