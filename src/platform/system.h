#pragma once
// What the program reaches the operating system through: made once by the executable's entry and
// passed down, so nothing below it picks up a real object on its own; tests build it from fakes.
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/processes.h"

namespace norvik::platform {

struct system {
  environment& env;
  files& fs;
  processes& procs;
};

}  // namespace norvik::platform
