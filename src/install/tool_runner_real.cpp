#include "install/tool_runner.h"

namespace norvik::install {

// Kept apart from the runner so code tested with fakes never links the real platform objects.
tool_context real_tool_context() {
  return tool_context{platform::real_environment(), platform::real_files(), platform::real_processes()};
}

}  // namespace norvik::install
