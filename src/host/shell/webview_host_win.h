#pragma once
// The Windows web view as the main window's page: runtime found through the registry (no loader
// DLL), created asynchronously on the calling (STA, event-loop) thread, interface files served from
// memory on the private origin, messages in through WebMessageReceived and out as JSON.
#include <filesystem>

#include "host/shell/page_host_win.h"
#include "platform/result.h"

namespace norvik::host {

// The registry value that names the installed runtime, looked up in HKLM, then HKCU.
inline constexpr wchar_t webview_client_state_key[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The runtime's DLL inside the folder the registry names.
std::filesystem::path webview_runtime_dll(const std::filesystem::path& runtime_folder);

// The installed runtime's DLL, or "The WebView2 runtime is not installed." when none is found.
result<std::filesystem::path> find_webview_runtime();

// A factory that creates the web view with its profile in `user_data_folder`.
page_host_factory webview_page_factory(std::filesystem::path user_data_folder);

}  // namespace norvik::host
