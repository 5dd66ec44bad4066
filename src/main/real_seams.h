#pragma once
#include "host/app/process_entry.h"
#include "lock/active_window_source.h"
#include "platform/system.h"

namespace norvik::main_wiring {

// The seams of the process entry as the shipped executable has them. `sys` and `probe` outlive them.
host::entry_seams real_seams(platform::system& sys, lock::active_window_source& probe);

}  // namespace norvik::main_wiring
