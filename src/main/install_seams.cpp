#include "main/install_seams.h"

#include "install/target_user.h"
#include "install/target_user_setup.h"
#include "install/watchdog.h"
#include "platform/service_dispatcher.h"

namespace norvik::main_wiring {

void wire_install_seams(host::entry_seams& seams) {
  seams.configure = [] { return install::configure_target_user(); };
  seams.remove = [] { return install::remove_target_user(); };
  seams.is_target_user = [] { return install::is_target_user(); };
  seams.run_service_dispatcher = [](std::string_view name) {
    return platform::run_service_dispatcher(name, install::watchdog_service_main);
  };
}

}  // namespace norvik::main_wiring
