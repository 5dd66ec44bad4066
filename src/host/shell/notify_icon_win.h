#pragma once
// The notification-area icon with its popup menu. No image, tooltip or title: it only carries the
// menu, which opens on a left click as on a right click.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "host/shell/window_shell.h"
#include "platform/result.h"

namespace norvik::host {

class notify_icon {
 public:
  notify_icon() = default;
  ~notify_icon();
  notify_icon(const notify_icon&) = delete;
  notify_icon& operator=(const notify_icon&) = delete;

  // Adds the icon; its notifications arrive at `owner` as `callback_message`.
  status add(HWND owner, UINT callback_message, const std::vector<tray_item>& items);
  // Adds the icon again after the taskbar was restarted.
  void restore();
  // Opens the menu at the cursor and returns the chosen item's id (nullopt when dismissed).
  std::optional<std::string> pick();

 private:
  status notify(DWORD action);

  HWND owner_ = nullptr;
  UINT callback_message_ = 0;
  HMENU menu_ = nullptr;
  std::vector<std::string> ids_;
  bool added_ = false;
};

}  // namespace norvik::host
