#pragma once
// The one place where the whole host command table is put together.
#include "host/command_table.h"
#include "host/data_store.h"

namespace norvik::host {

// What the command handlers work on. Every member must outlive the table built from it.
struct host_services {
  store_context& store;
};

command_table build_command_table(host_services& services);

}  // namespace norvik::host
