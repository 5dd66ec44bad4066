#pragma once
#include <cstdint>
#include <string>

namespace norvik::platform {

// "<system message without trailing white space> (os error <code>)".
// Windows: FormatMessageW of a Win32 error code. POSIX: strerror of an errno value.
std::string os_error_text(std::uint32_t code);

// The OS error text of the calling thread's last error (GetLastError / errno).
std::string last_os_error_text();

}  // namespace norvik::platform
