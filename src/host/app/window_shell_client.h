#pragma once
// The client's window shell: the main window's configuration, the setup step and the run-event
// handler put together around a command table.
#include <memory>

#include "host/core/command_table.h"
#include "host/core/data_store.h"
#include "host/shell/window_shell.h"

namespace norvik::host {

// The lock's flag, focus guard and keyboard hook as the shells take them.
lock_hooks client_lock_hooks();

// `commands`, `store`, `monitors` and `incidents` must outlive the shell.
shell_parts client_shell_parts(const command_table& commands, platform::system& store,
                               platform::monitor_list* monitors = nullptr, host_incidents* incidents = nullptr);

}  // namespace norvik::host
