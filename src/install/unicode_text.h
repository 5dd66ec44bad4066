#pragma once
// Small text helpers for what the Windows tools print and what we hand them: UTF-8 decoding with
// replacement, Unicode White_Space, line splitting and UTF-16LE encoding.
#include <string>
#include <string_view>
#include <vector>

namespace norvik::install {

// Code points of a UTF-8 text; every invalid sequence becomes U+FFFD.
std::u32string decode_utf8(std::string_view bytes);
std::string encode_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t c);  // one code point, as encode_utf8 writes it

bool is_white_space(char32_t c);  // the Unicode White_Space property

// Lines split at LF; a CR directly before the LF goes with it. A final line without LF is kept.
std::vector<std::string> split_lines(std::string_view text);

// The non-empty pieces between runs of White_Space characters.
std::vector<std::string> split_white_space(std::string_view text);

std::string trim_white_space(std::string_view text);

// Lower case as far as it can matter for matching ASCII names: ASCII letters, and the two
// non-ASCII capitals whose lower-case forms contain ASCII letters (KELVIN SIGN, I WITH DOT ABOVE).
std::string to_lower(std::string_view text);

// UTF-16 little-endian with the FF FE byte-order mark; characters above U+FFFF as surrogate pairs.
std::string utf16le_with_bom(std::string_view utf8);

}  // namespace norvik::install
