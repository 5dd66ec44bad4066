#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os_error.h"

namespace norvik::platform {

namespace {

// strerror_r is the XSI (int) or the GNU (char*) variant depending on the C library; overloads pick.
[[maybe_unused]] std::string message_of(const char* text, const char* /*buffer*/) { return text; }
[[maybe_unused]] std::string message_of(int /*rc*/, const char* buffer) { return buffer; }

std::string errno_message(int code) {
  char buffer[256] = {};
  return message_of(strerror_r(code, buffer, sizeof buffer), buffer);
}

std::string trim_end(std::string text) {
  while (!text.empty() && std::strchr(" \t\r\n\v\f", text.back()) != nullptr) text.pop_back();
  return text;
}

}  // namespace

std::string os_error_text(std::uint32_t code) {
  return trim_end(errno_message(static_cast<int>(code))) + " (os error " + std::to_string(code) + ")";
}

std::string last_os_error_text() { return os_error_text(static_cast<std::uint32_t>(errno)); }

}  // namespace norvik::platform
