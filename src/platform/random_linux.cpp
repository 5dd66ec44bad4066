/*
 * Fills a buffer from getrandom in a loop, since one call may deliver fewer bytes than asked or be
 * interrupted by a signal.
 */
#include <sys/random.h>

#include <cerrno>

#include "platform/os_error.h"
#include "platform/random.h"

namespace norvik::platform {

status random_bytes(std::span<std::byte> out) {
  while (!out.empty()) {
    ssize_t n = ::getrandom(out.data(), out.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    out = out.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace norvik::platform
