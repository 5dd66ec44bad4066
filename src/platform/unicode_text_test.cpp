#include "platform/unicode_text.h"

#include <gtest/gtest.h>

namespace norvik::platform {
namespace {

TEST(unicode_text, invalid_utf8_becomes_replacement_characters) {
  struct row {
    std::string in, out;
  } rows[] = {
      {"plain", "plain"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC3", "\xEF\xBF\xBD"},  // truncated at the end
      {"\xE2\x82"
       "x",
       "\xEF\xBF\xBD"
       "x"},                                                     // broken in the middle
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate code point
      {"K\xC3\xA4se \xF0\x9F\x90\xB1", "K\xC3\xA4se \xF0\x9F\x90\xB1"},
  };
  for (const auto& r : rows) EXPECT_EQ(encode_utf8(decode_utf8(r.in)), r.out) << r.in;
}

TEST(unicode_text, white_space_is_the_unicode_property) {
  for (char32_t c :
       {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', char32_t(0x85), char32_t(0xA0), char32_t(0x1680), char32_t(0x2000),
        char32_t(0x200A), char32_t(0x2028), char32_t(0x2029), char32_t(0x202F), char32_t(0x205F), char32_t(0x3000)}) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'a', U'-', char32_t(0x200B), char32_t(0xFEFF), char32_t(0x180E), char32_t(0)}) {
    EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
  }
}

TEST(unicode_text, trimming_and_splitting_use_white_space_runs) {
  EXPECT_EQ(trim_white_space("\xE3\x80\x80 \t12\xC2\xA0"
                             "3\r\n"),
            "12\xC2\xA0"
            "3");
  EXPECT_EQ(trim_white_space(" \n "), "");
  EXPECT_EQ(split_white_space("  a\xC2\xA0\xC2\xA0 b\tc  "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(split_white_space(" \t ").empty());
}

TEST(unicode_text, lines_split_at_line_feeds_dropping_a_carriage_return_before_them) {
  EXPECT_EQ(split_lines("a\r\nb\nc\r\rd"), (std::vector<std::string>{"a", "b", "c\r\rd"}));
  EXPECT_EQ(split_lines("x\n"), (std::vector<std::string>{"x", ""}));
}

TEST(unicode_text, lower_case_covers_the_capitals_that_become_ascii) {
  EXPECT_EQ(to_lower("NORVIK-Client.EXE"), "norvik-client.exe");
  EXPECT_EQ(to_lower("NORVI\xE2\x84\xAA"), "norvik");  // KELVIN SIGN
  EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");        // I WITH DOT ABOVE
}

TEST(unicode_text, utf16le_starts_with_the_mark_and_pairs_supplementary_characters) {
  EXPECT_EQ(utf16le_with_bom("<\xC3\xA4\xF0\x9F\x90\xB1"), std::string("\xFF\xFE<\0\xE4\0\x3D\xD8\x31\xDC", 10));
  EXPECT_EQ(utf16le_with_bom(""), "\xFF\xFE");
}

}  // namespace
}  // namespace norvik::platform
