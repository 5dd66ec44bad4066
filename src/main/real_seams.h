#pragma once
#include "host/data_store.h"
#include "host/process_entry.h"

namespace norvik::main_wiring {

// The seams of the process entry as the shipped executable has them.
host::entry_seams real_seams(host::store_context& store);

}  // namespace norvik::main_wiring
