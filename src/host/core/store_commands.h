#pragma once
// The data store commands: read_app_json, write_app_json, set_aside_app_json, append_app_log, get_machine_id.
#include "host/core/command_table.h"
#include "host/core/data_store.h"

namespace norvik::host {

// The context must outlive the table.
void register_store_commands(command_table& table, platform::system& ctx);

}  // namespace norvik::host
