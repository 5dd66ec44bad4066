#pragma once
// Unicode text for every part of the program: UTF-8 decoding, encoding and checking, the White_Space
// property and trimming, UTF-16 conversion and lower-casing. Nothing here fails on bad input except
// check_utf8: a bad UTF-8 sequence or unpaired surrogate becomes U+FFFD.
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace norvik::platform {

inline constexpr char32_t replacement_character = 0xFFFD;

// How many U+FFFD a bad UTF-8 sequence becomes: one for its longest valid-looking start (what the
// Unicode standard recommends), or one per byte (what the Windows text APIs do for window titles).
enum class bad_utf8 { per_sequence, per_byte };

// Code points of a UTF-8 text.
std::u32string decode_utf8(std::string_view bytes, bad_utf8 rule = bad_utf8::per_sequence);
std::string encode_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t c);  // one code point, as encode_utf8 writes it

// Success for valid UTF-8 (no overlong forms, no surrogates); else a message naming the byte offset.
status check_utf8(std::string_view bytes);

bool is_white_space(char32_t c);  // the Unicode White_Space property

// Removes White_Space at both ends; a bad sequence counts as text, so it stays.
std::string_view trim_white_space(std::string_view text);

// Lines split at LF; a CR directly before the LF goes with it. A final line without LF is kept.
std::vector<std::string> split_lines(std::string_view text);

// The non-empty pieces between runs of White_Space characters.
std::vector<std::string> split_white_space(std::string_view text);

// Unicode lower-case mapping of one code point, without context (A to Z become a to z, other letters
// their Unicode lower-case forms; one letter maps to two code points).
struct lowercase_form {
  char32_t code_points[2];
  int count;
};
lowercase_form unicode_lowercase(char32_t code_point) noexcept;

// Every code point of the UTF-8 text mapped to its lower-case form.
std::string to_lower(std::string_view text);

std::string utf16_to_utf8(std::u16string_view text);
// As utf16_to_utf8, with every code point mapped to its lower-case form.
std::string utf16_to_lower_utf8(std::u16string_view text);
std::u16string utf8_to_utf16(std::string_view text, bad_utf8 rule = bad_utf8::per_sequence);

// UTF-16 little-endian with the FF FE byte-order mark; characters above U+FFFF as surrogate pairs.
std::string utf16le_with_bom(std::string_view utf8);

}  // namespace norvik::platform
