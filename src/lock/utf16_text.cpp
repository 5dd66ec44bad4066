/*
 * Converts text between UTF-16 and UTF-8 one code point at a time. Both conversions to UTF-8 run
 * decode_utf16 and differ only in the sink they pass, which either encodes the code point directly
 * or lower-cases it first. The other direction takes sequences off the front of the view with
 * utf8_sequence and hands each result to append_utf16, which relies on that check and does none
 * itself.
 */
#include "lock/utf16_text.h"

#include <cstdint>

#include "install/unicode_text.h"
#include "lock/unicode_lower.h"

namespace norvik::lock {
namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_utf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // The subtraction leaves 20 bits, ten per surrogate: U+1F600 becomes 0xF600, which gives
    // 0xD83D and 0xDE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Calls sink(code point) for each code point of the UTF-16 text.
template <class Sink>
void decode_utf16(std::u16string_view text, Sink sink) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    // The size test must precede the read of text[i + 1]. A high surrogate without its partner is
    // replaced alone, and the next unit is decoded on its own.
    if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      sink(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      sink(replacement);
    } else {
      sink(unit);
    }
  }
}

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it is invalid.
std::size_t utf8_sequence(std::string_view text, char32_t& cp) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // Reads without a size check, so `text` must not be empty; the loop in utf8_to_utf16 ensures
  // that.
  std::uint8_t lead = byte(0);
  std::size_t length;
  char32_t min;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // Well-formed bytes can still be invalid: E0 80 80 decodes to 0, below the three-byte minimum
  // 0x800, and ED A0 80 to the surrogate 0xD800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  decode_utf16(text, [&](char32_t cp) { install::append_utf8(out, cp); });
  return out;
}

std::string utf16_to_lower_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  decode_utf16(text, [&](char32_t cp) {
    lowercase_form lower = unicode_lowercase(cp);
    for (int i = 0; i < lower.count; ++i) install::append_utf8(out, lower.code_points[i]);
  });
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for any input: no byte yields more than one unit, and a four-byte sequence yields two.
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t cp = 0;
    std::size_t length = utf8_sequence(text, cp);
    // An invalid sequence costs one byte and one replacement character.
    append_utf16(out, length == 0 ? replacement : cp);
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return out;
}

}  // namespace norvik::lock
