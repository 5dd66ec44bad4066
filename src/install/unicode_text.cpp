#include "install/unicode_text.h"

namespace norvik::install {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Length of the sequence that starts with this lead byte, 0 when it cannot start one.
int sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Valid range of the second byte, which is narrower than 80..BF after some lead bytes.
bool second_byte_ok(unsigned char lead, unsigned char b) {
  if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
  if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
  if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
  if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  return b >= 0x80 && b <= 0xBF;
}

}  // namespace

std::u32string decode_utf8(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    int len = sequence_length(lead);
    if (len == 0) {
      out.push_back(replacement);
      ++i;
      continue;
    }
    if (len == 1) {
      out.push_back(lead);
      ++i;
      continue;
    }
    char32_t c = lead & (0xFF >> (len + 1));
    // A truncated or broken sequence is replaced once, as a maximal valid prefix.
    int taken = 1;
    bool ok = true;
    for (; taken < len; ++taken) {
      if (i + taken >= bytes.size()) {
        ok = false;
        break;
      }
      auto b = static_cast<unsigned char>(bytes[i + taken]);
      bool valid = taken == 1 ? second_byte_ok(lead, b) : (b >= 0x80 && b <= 0xBF);
      if (!valid) {
        ok = false;
        break;
      }
      c = (c << 6) | (b & 0x3F);
    }
    out.push_back(ok ? c : replacement);
    i += taken;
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

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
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

std::string trim_white_space(std::string_view text) {
  auto points = decode_utf8(text);
  std::size_t begin = 0, end = points.size();
  while (begin < end && is_white_space(points[begin])) ++begin;
  while (end > begin && is_white_space(points[end - 1])) --end;
  return encode_utf8(std::u32string_view(points).substr(begin, end - begin));
}

std::string to_lower(std::string_view text) {
  std::u32string out;
  for (char32_t c : decode_utf8(text)) {
    if (c >= U'A' && c <= U'Z') {
      out.push_back(c + (U'a' - U'A'));
    } else if (c == 0x212A) {  // KELVIN SIGN
      out.push_back(U'k');
    } else if (c == 0x0130) {  // LATIN CAPITAL LETTER I WITH DOT ABOVE
      out.push_back(U'i');
      out.push_back(0x0307);
    } else {
      out.push_back(c);
    }
  }
  return encode_utf8(out);
}

std::string utf16le_with_bom(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  auto unit = [&out](char32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  for (char32_t c : decode_utf8(utf8)) {
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

}  // namespace norvik::install
