// The executable's entry: the only place where the real system is made; everything below gets it
// passed in.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/app/process_entry.h"
#include "lock/active_window_source.h"
#include "main/real_seams.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "platform/web_view_variables.h"

int main() {
  namespace platform = norvik::platform;
  // Before anything reads the environment: GTK reads its debugging and module variables when it
  // starts, the web view runtimes theirs when the first view is made, and both pass it on to the
  // processes they start.
  platform::clear_web_view_variables();
  platform::system sys{platform::real_environment(), platform::real_files(), platform::real_processes()};
  // One probe for the whole process (on X11 it keeps its display connection open between calls).
  std::unique_ptr<norvik::lock::active_window_source> probe = norvik::lock::make_system_active_window_source();
  // What goes wrong around the page while it cannot see it, kept for it until it runs again.
  norvik::host::host_incidents incidents;
  norvik::host::entry_seams seams = norvik::main_wiring::real_seams(sys, *probe, incidents);
  const int status = norvik::host::run_process_entry(sys.env.arguments(), sys, seams);
  // Threads that run for the whole process (the liveness reporter and server, the web view runtime's
  // own) must never see static objects torn down under them, so the process ends here without static
  // destructors. Stored files are written whole as they change; only buffered output is left to flush.
  std::fflush(nullptr);
  std::_Exit(status);
}
