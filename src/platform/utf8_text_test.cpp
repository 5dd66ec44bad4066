#include <gtest/gtest.h>

#include "platform/unicode_text.h"

namespace norvik::platform {
namespace {

TEST(check_utf8, accepts_well_formed_text_of_every_length) {
  EXPECT_TRUE(check_utf8("").has_value());
  EXPECT_TRUE(check_utf8("plain ascii").has_value());
  EXPECT_TRUE(check_utf8("\xEC\x9E\xA0\xEA\xB8\x88 \xF0\x9F\x94\x92 \xC3\xA9").has_value());  // 잠금 🔒 é
}

TEST(check_utf8, rejects_malformed_sequences_and_names_the_offset) {
  struct bad_case {
    std::string bytes;
    std::string offset;
  };
  const bad_case cases[] = {
      {"ab\xFF", "2"},              // never a lead byte
      {"\x80", "0"},                // lone continuation
      {"x\xC3", "1"},               // truncated at the end
      {"\xC0\xAF", "0"},            // overlong slash
      {"\xED\xA0\x80", "0"},        // UTF-16 surrogate
      {"ok\xF4\x90\x80\x80", "2"},  // above U+10FFFF
      {"\xE2\x82x", "0"},           // continuation missing in the middle
  };
  for (const auto& c : cases) {
    auto checked = check_utf8(c.bytes);
    ASSERT_FALSE(checked.has_value()) << c.offset;
    EXPECT_NE(checked.error().find("offset " + c.offset), std::string::npos) << checked.error();
  }
}

TEST(trim_white_space, removes_unicode_white_space_at_both_ends_only) {
  EXPECT_EQ(trim_white_space("  id-1 \n"), "id-1");
  EXPECT_EQ(trim_white_space("\xE3\x80\x80id 2\xC2\xA0\t"), "id 2");  // ideographic and no-break space
  EXPECT_EQ(trim_white_space(" \r\n\t "), "");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bzero-width\xE2\x80\x8B"), "\xE2\x80\x8Bzero-width\xE2\x80\x8B");
}

}  // namespace
}  // namespace norvik::platform
