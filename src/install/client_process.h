#pragma once
// Ending a client process that stopped reporting: one that is suspended ends as well.
#include <cstdint>

#include "platform/result.h"

namespace norvik::install {

status end_client_process(std::uint32_t pid);

}  // namespace norvik::install
