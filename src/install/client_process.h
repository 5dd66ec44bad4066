#pragma once
// Ending a client process that stopped reporting (one that is suspended ends as well), and telling
// one that is held stopped.
#include <cstdint>

#include "platform/result.h"

namespace norvik::install {

status end_client_process(std::uint32_t pid);

// Whether the process is held stopped (Linux: SIGSTOP or a debugger's stop, state T or t in
// /proc/<pid>/stat). Windows: false, since the hardened client cannot be suspended by the child and a
// suspended one is caught by its overdue reports.
bool client_process_stopped(std::uint32_t pid);

}  // namespace norvik::install
