#pragma once
// The options the host hands the runtime when it makes an environment: an explicitly empty list of
// extra browser switches (so none come from anywhere else), the found runtime's version as the one
// the host is compatible with, nothing else set.
#include <string>

#include "host/shell/com_callback_win.h"
#include "host/shell/webview2_abi.h"

namespace norvik::host {

com_ptr<wv2::ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring runtime_version);

}  // namespace norvik::host
