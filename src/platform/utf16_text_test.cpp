#include <gtest/gtest.h>

#include <string>

#include "platform/unicode_text.h"

namespace norvik::platform {
namespace {

TEST(utf16_text, converts_to_utf8_and_replaces_unpaired_surrogates) {
  struct conversion {
    std::u16string in;
    std::string out;
  };
  const conversion cases[] = {
      {u"", ""},
      {u"Notepad", "Notepad"},
      {u"\u00e9t\u00e9 \ud55c\uad6d\uc5b4", "\xc3\xa9t\xc3\xa9 \xed\x95\x9c\xea\xb5\xad\xec\x96\xb4"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
      {std::u16string(u"a") + char16_t(0xD800) + u"b",
       "a\xef\xbf\xbd"
       "b"},
      {std::u16string(1, char16_t(0xDC00)) + u"x", "\xef\xbf\xbdx"},
      {std::u16string(u"end") + char16_t(0xD83D), "end\xef\xbf\xbd"},
      {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_to_utf8(c.in), c.out) << c.out;
}

TEST(utf16_text, lower_cases_with_the_unicode_mapping) {
  struct conversion {
    std::u16string in;
    std::string out;
  };
  const conversion cases[] = {
      {u"Tool.EXE", "tool.exe"},
      {u"\u00c9COLE.exe",
       "\xc3\xa9"
       "cole.exe"},                                           // É -> é
      {u"\u0391\u0392\u0393", "\xce\xb1\xce\xb2\xce\xb3"},    // Greek capitals
      {u"\u0416\u0401", "\xd0\xb6\xd1\x91"},                  // Cyrillic Ж Ё
      {u"\u0100\u0101\u0102", "\xc4\x81\xc4\x81\xc4\x83"},    // alternating Latin Extended-A
      {u"\u0130", "i\xcc\x87"},                               // İ -> i + combining dot above
      {u"\u212a", "k"},                                       // Kelvin sign
      {u"\U00010400", "\xf0\x90\x90\xa8"},                    // Deseret, outside the BMP
      {u"\ud55c\uae00.EXE", "\xed\x95\x9c\xea\xb8\x80.exe"},  // no case: unchanged
      {std::u16string(u"A") + char16_t(0xDBFF), "a\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_to_lower_utf8(c.in), c.out) << c.out;
}

TEST(utf16_text, converts_utf8_to_utf16_replacing_invalid_bytes) {
  struct conversion {
    std::string in;
    std::u16string out;
  };
  const conversion cases[] = {
      {"", u""},
      {"firefox", u"firefox"},
      {"\xed\x95\x9c", u"\ud55c"},
      {"\xf0\x9f\x98\x80", u"\U0001F600"},
      {"a\xff"
       "b",
       u"a\ufffd"
       "b"},
      {"\xc3", u"\ufffd"},                      // cut short
      {"\xc0\xaf", u"\ufffd\ufffd"},            // overlong
      {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},  // an encoded surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_to_utf16(c.in), c.out) << c.in;
  // A broken sequence is one replacement, or one per byte where the caller asks for the Windows rule.
  EXPECT_EQ(utf8_to_utf16("\xe2\x82x"), u"\ufffdx");
  EXPECT_EQ(utf8_to_utf16("\xe2\x82x", bad_utf8::per_byte), u"\ufffd\ufffdx");
}

}  // namespace
}  // namespace norvik::platform
