#include "platform/unicode_text.h"

namespace norvik::platform {
namespace {

// Length of the sequence that starts with this lead byte, 0 when it cannot start one.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Valid range of the second byte, which is narrower than 80..BF after some lead bytes (this rules
// out overlong forms, surrogates and code points above U+10FFFF).
bool second_byte_ok(unsigned char lead, unsigned char b) {
  if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
  if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
  if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
  if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  return b >= 0x80 && b <= 0xBF;
}

struct sequence {
  char32_t code_point;  // replacement_character when invalid
  std::size_t length;   // bytes taken: the whole sequence, or the longest valid-looking start
  bool valid;
};

// The sequence at the start of non-empty `bytes`.
sequence next_sequence(std::string_view bytes) {
  auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = sequence_length(lead);
  if (length == 0) return {replacement_character, 1, false};
  if (length == 1) return {lead, 1, true};
  char32_t c = lead & (0xFF >> (length + 1));
  for (std::size_t taken = 1; taken < length; ++taken) {
    if (taken >= bytes.size()) return {replacement_character, taken, false};
    auto b = static_cast<unsigned char>(bytes[taken]);
    if (!(taken == 1 ? second_byte_ok(lead, b) : (b >= 0x80 && b <= 0xBF))) {
      return {replacement_character, taken, false};
    }
    c = (c << 6) | (b & 0x3F);
  }
  return {c, length, true};
}

// Start of the last sequence of non-empty `text` (at most three continuation bytes back).
std::size_t last_sequence_start(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4) --start;
  return start;
}

}  // namespace

std::u32string decode_utf8(std::string_view bytes, bad_utf8 rule) {
  std::u32string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const sequence s = next_sequence(bytes);
    out.push_back(s.code_point);
    bytes.remove_prefix(s.valid || rule == bad_utf8::per_sequence ? s.length : 1);
  }
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

status check_utf8(std::string_view bytes) {
  for (std::size_t offset = 0; offset < bytes.size();) {
    const sequence s = next_sequence(bytes.substr(offset));
    if (!s.valid) return fail("invalid UTF-8 at byte offset " + std::to_string(offset));
    offset += s.length;
  }
  return {};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const sequence s = next_sequence(text);
    if (!s.valid || !is_white_space(s.code_point)) break;
    text.remove_prefix(s.length);
  }
  while (!text.empty()) {
    const std::size_t start = last_sequence_start(text);
    const sequence s = next_sequence(text.substr(start));
    if (!s.valid || s.length != text.size() - start || !is_white_space(s.code_point)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (true) {
    auto lf = text.find('\n');
    if (lf == std::string_view::npos) {
      lines.emplace_back(text);
      return lines;
    }
    auto line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    text.remove_prefix(lf + 1);
  }
}

std::vector<std::string> split_white_space(std::string_view text) {
  std::vector<std::string> pieces;
  std::u32string piece;
  for (char32_t c : decode_utf8(text)) {
    if (is_white_space(c)) {
      if (!piece.empty()) pieces.push_back(encode_utf8(piece));
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  if (!piece.empty()) pieces.push_back(encode_utf8(piece));
  return pieces;
}

}  // namespace norvik::platform
