#pragma once
#include "host/app/process_entry.h"
#include "host/core/host_incidents.h"
#include "lock/active_window_source.h"
#include "platform/system.h"

namespace norvik::main_wiring {

// The seams of the process entry as the shipped executable has them. `sys`, `probe` and `incidents`
// outlive them.
host::entry_seams real_seams(platform::system& sys, lock::active_window_source& probe, host::host_incidents& incidents);

}  // namespace norvik::main_wiring
