#include "host/host_commands.h"

#include "host/store_commands.h"
#include "install/autostart_command.h"
#include "lock/lock_commands.h"

namespace norvik::host {

command_table build_command_table(host_services& services) {
  command_table table;
  register_store_commands(table, services.store);
  lock::register_lock_commands(table, services.store);
  install::register_install_commands(table, {services.store.env, services.store.fs, platform::real_processes()});
  return table;
}

}  // namespace norvik::host
