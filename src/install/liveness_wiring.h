#pragma once
// The watchdog's real liveness parts: the service folder made safe, the run record in it, the channel
// listening, and the OS seams (ending a process, the console session, the log-off). They live for the
// process: the channel's threads keep using them.
#include <filesystem>

#include "install/watchdog.h"

namespace norvik::install {

void open_liveness_channel(platform::system& sys, watchdog_state& state, const std::filesystem::path& client_image);

}  // namespace norvik::install
