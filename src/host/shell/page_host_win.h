#pragma once
// What the Win32 window shell puts into its main window: the web view in the product, an empty
// child window in the shell's own tests. Lives on the event-loop thread.
#include <windows.h>

#include <functional>
#include <memory>
#include <string_view>

#include "host/shell/window_shell.h"
#include "platform/result.h"

namespace norvik::host {

class page_host {
 public:
  virtual ~page_host() = default;
  // Fits the page to the parent's client area.
  virtual void resize(const RECT& client) = 0;
  // Delivers one message object (JSON text) to the page.
  virtual status post_json(std::string_view json_text) = 0;
  // Gives the keyboard focus to the page.
  virtual void focus() = 0;
  // Tells the page that its parent moved or changed size.
  virtual void parent_moved() = 0;
};

// Called with the text of every message the app's own page posts; other senders never reach it.
using page_message_sink = std::function<void(std::string_view text)>;

// Creates the page inside `parent`, returning once it is ready or has failed.
using page_host_factory =
    std::function<result<std::unique_ptr<page_host>>(HWND parent, const window_config& config, page_message_sink sink)>;

}  // namespace norvik::host
