#pragma once
#include <string_view>

#include "platform/result.h"

namespace norvik::platform {

// Signature of a service main on every platform; arguments are not used by our service.
using service_main_fn = void (*)();

// Windows: StartServiceCtrlDispatcherW with one service; returns when the service stopped.
// Linux: runs under systemd when started by it (NOTIFY_SOCKET / INVOCATION_ID); otherwise fails.
// Failure text is always "IO error in winapi call".
status run_service_dispatcher(std::string_view service_name, service_main_fn main);

}  // namespace norvik::platform
