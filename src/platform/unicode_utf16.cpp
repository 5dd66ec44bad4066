// UTF-16 conversions of the Unicode text module.
#include "platform/unicode_text.h"

namespace norvik::platform {
namespace {

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

template <class Unit>
void append_utf16(Unit unit, char32_t cp) {
  if (cp < 0x10000) {
    unit(cp);
  } else {
    cp -= 0x10000;
    unit(0xD800 + (cp >> 10));
    unit(0xDC00 + (cp & 0x3FF));
  }
}

// Calls sink(code point) for each code point of the UTF-16 text.
template <class Sink>
void decode_utf16(std::u16string_view text, Sink sink) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      sink(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      sink(replacement_character);
    } else {
      sink(unit);
    }
  }
}

}  // namespace

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  decode_utf16(text, [&](char32_t cp) { append_utf8(out, cp); });
  return out;
}

std::string utf16_to_lower_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  decode_utf16(text, [&](char32_t cp) {
    lowercase_form lower = unicode_lowercase(cp);
    for (int i = 0; i < lower.count; ++i) append_utf8(out, lower.code_points[i]);
  });
  return out;
}

std::u16string utf8_to_utf16(std::string_view text, bad_utf8 rule) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t cp : decode_utf8(text, rule)) {
    append_utf16([&out](char32_t u) { out.push_back(static_cast<char16_t>(u)); }, cp);
  }
  return out;
}

std::string utf16le_with_bom(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  for (char32_t cp : decode_utf8(utf8)) {
    append_utf16(
        [&out](char32_t u) {
          out.push_back(static_cast<char>(u & 0xFF));
          out.push_back(static_cast<char>((u >> 8) & 0xFF));
        },
        cp);
  }
  return out;
}

}  // namespace norvik::platform
