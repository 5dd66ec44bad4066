// The texts the runner makes of a tool's outcome: exit status, captured output, XML escaping.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/tool_runner.h"
#include "platform/unicode_text.h"

namespace norvik::platform {

std::string exit_status_text(std::uint32_t code) {
  char digits[16];
  if (code & 0x80000000u) {
    std::snprintf(digits, sizeof digits, "0x%08x", static_cast<unsigned>(code));
  } else {
    std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(code));
  }
  return std::string("exit code: ") + digits;
}

std::string captured_text(std::string_view raw) { return encode_utf8(decode_utf8(trim_white_space(raw))); }

std::string xml_escape(std::string_view text) {
  // One pass gives the same result as the five replacements in turn: the entities inserted for one
  // character are never looked at again, and the ampersand's own entity comes first.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace norvik::platform
