/*
 * Fills a buffer through BCryptGenRandom in chunks of at most 0x10000000 bytes, because its length
 * parameter is a 32-bit ULONG while a span can be longer.
 */
#include <windows.h>

#include <bcrypt.h>

#include "platform/os_error.h"
#include "platform/random.h"

namespace norvik::platform {

status random_bytes(std::span<std::byte> out) {
  while (!out.empty()) {
    ULONG chunk = out.size() > 0x10000000u ? 0x10000000u : static_cast<ULONG>(out.size());
    NTSTATUS rc =
        BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (rc < 0) return fail(os_error_text(static_cast<std::uint32_t>(rc)));
    out = out.subspan(chunk);
  }
  return {};
}

}  // namespace norvik::platform
