#pragma once
// Conversions between the system's UTF-16 text and UTF-8; nothing is refused: an unpaired
// surrogate or an invalid UTF-8 sequence becomes U+FFFD.
#include <string>
#include <string_view>

namespace norvik::lock {

std::string utf16_to_utf8(std::u16string_view text);

// As utf16_to_utf8, with every code point mapped to its Unicode lower-case form.
std::string utf16_to_lower_utf8(std::u16string_view text);

std::u16string utf8_to_utf16(std::string_view text);

}  // namespace norvik::lock
