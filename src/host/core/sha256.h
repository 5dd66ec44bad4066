#pragma once
// SHA-256 (FIPS 180-4) of a byte string, for identities sent as digests rather than as themselves.
#include <string>
#include <string_view>

namespace norvik::host {

// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace norvik::host
