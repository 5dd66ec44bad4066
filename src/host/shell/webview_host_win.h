#pragma once
// The Windows web view as the main window's page: runtime found through the registry (no loader
// DLL), created asynchronously on the calling (STA, event-loop) thread, interface files served from
// memory on the private origin, messages in through WebMessageReceived and out as JSON.
#include <chrono>
#include <filesystem>
#include <functional>

#include "host/shell/page_host_win.h"
#include "platform/monitors.h"
#include "platform/result.h"

namespace norvik::host {

class host_incidents;

// The registry value that names the installed runtime, looked up in HKLM only.
inline constexpr wchar_t webview_client_state_key[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The runtime's DLL inside the folder the registry names.
std::filesystem::path webview_runtime_dll(const std::filesystem::path& runtime_folder);

// The installed runtime's DLL, or "The WebView2 runtime is not installed." when none is found.
result<std::filesystem::path> find_webview_runtime();

struct webview_host_options {
  // The web view's profile; after an access-denied failure a fresh folder beside it is used.
  std::filesystem::path user_data_folder;
  // An enrolled PC is covered while there is no page and its start does not fail for want of one.
  bool enrolled = false;
  // Outages and page process failures, for the page to report when it runs again; may be null.
  host_incidents* incidents = nullptr;
  // Turns the keyboard guard on while the cover is up.
  std::function<void()> hold_lock;
  // The monitors the cover goes over; null: the whole desktop as one area.
  platform::monitor_list* monitors = nullptr;
  // How long one attempt may take, and how long a browser process that ended may take to be gone.
  std::chrono::milliseconds creation_limit{30000};
  std::chrono::milliseconds browser_exit_limit{10000};
};

// A factory that creates the web view and keeps it: the first attempt is waited for; after that the
// view is made again whenever it is lost.
page_host_factory webview_page_factory(webview_host_options options);

// The same with its profile in `user_data_folder` on a PC that is not enrolled.
page_host_factory webview_page_factory(std::filesystem::path user_data_folder);

}  // namespace norvik::host
