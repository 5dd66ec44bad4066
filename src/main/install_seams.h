#pragma once
#include "host/process_entry.h"

namespace norvik::main_wiring {

// The installer's flows, the target-user gate and the watchdog service main of src/install.
void wire_install_seams(host::entry_seams& seams);

}  // namespace norvik::main_wiring
