#pragma once
#include <cstddef>
#include <span>

#include "platform/result.h"

namespace norvik::platform {

// Fills the buffer from the OS cryptographic random source (BCryptGenRandom / getrandom).
status random_bytes(std::span<std::byte> out);

}  // namespace norvik::platform
