#pragma once
// RFC 4122 version-4 UUIDs from 16 random bytes.
#include <array>
#include <cstddef>
#include <string>

namespace norvik::host {

// Sets the version (4) and variant (10xx) bits and writes 8-4-4-4-12 lower-case hexadecimal.
std::string format_uuid_v4(std::array<std::byte, 16> bytes);

}  // namespace norvik::host
