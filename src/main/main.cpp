// The executable's entry: the only place where the real system is made; everything below gets it
// passed in.
#include <memory>

#include "host/app/process_entry.h"
#include "lock/active_window_source.h"
#include "main/real_seams.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/system.h"

int main() {
  namespace platform = norvik::platform;
  platform::system sys{platform::real_environment(), platform::real_files(), platform::real_processes()};
  // One probe for the whole process (on X11 it keeps its display connection open between calls).
  std::unique_ptr<norvik::lock::active_window_source> probe = norvik::lock::make_system_active_window_source();
  norvik::host::entry_seams seams = norvik::main_wiring::real_seams(sys, *probe);
  return norvik::host::run_process_entry(sys.env.arguments(), sys, seams);
}
