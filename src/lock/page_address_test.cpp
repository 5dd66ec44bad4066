#include "lock/page_address.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/unicode_text.h"

namespace norvik::lock {
namespace {

TEST(page_address, keeps_the_host_and_the_address_without_query_fragment_or_login) {
  struct address_case {
    std::u16string shown;
    std::string url;
    std::string domain;
  };
  const address_case cases[] = {
      {u"https://www.youtube.com/watch?v=dQw4&list=x#t=42", "https://www.youtube.com/watch", "www.youtube.com"},
      // Bars hide the scheme.
      {u"youtube.com/watch?v=abc", "https://youtube.com/watch", "youtube.com"},
      {u"  YouTube.COM  ", "https://youtube.com/", "youtube.com"},
      {u"http://Example.org:8080/a/B?q=secret", "http://example.org:8080/a/B", "example.org"},
      // A login written before the host is never copied, and the page is on the host after the "@".
      {u"https://kid:hunter2@youtube.com@evil.example/x", "https://evil.example/x", "evil.example"},
      {u"https://games.example\\@school.example/", "https://games.example/@school.example/", "games.example"},
      {u"http://localhost:3000/", "http://localhost:3000/", "localhost"},
      {u"localhost/x#frag", "https://localhost/x", "localhost"},
      {u"http://[::1]:8000/p", "http://[::1]:8000/p", "[::1]"},
      {u"https://\xd55c\xae00.example/\xac80\xc0c9?q=1",
       "https://\xed\x95\x9c\xea\xb8\x80.example/\xea\xb2\x80\xec\x83\x89", "\xed\x95\x9c\xea\xb8\x80.example"},
  };
  for (const auto& c : cases) {
    auto got = page_address_of(c.shown);
    ASSERT_TRUE(got.has_value()) << platform::utf16_to_utf8(c.shown);
    EXPECT_EQ(got->url, c.url) << platform::utf16_to_utf8(c.shown);
    EXPECT_EQ(got->domain, c.domain) << platform::utf16_to_utf8(c.shown);
  }
}

TEST(page_address, anything_but_a_web_address_is_none) {
  const std::u16string not_addresses[] = {
      u"",
      u"   ",
      u"how to beat level 3",  // a search being typed
      u"minecraft",            // one word: a search
      u"chrome://settings",
      u"about:blank",
      u"edge://history/",
      u"file:///C:/Users/kid/diary.txt",
      u"view-source:youtube.com",
      u"javascript:alert(1)",
      u"https://",
      u"https://:443/",
      u"https://-bad.example/",
      u"https://exa mple.com/",
      u"youtube.com:http/",
      std::u16string(u"https://you") + char16_t(0xD800) + u"tube.com/",  // unpaired surrogate in the host
      u"https://" + std::u16string(300, u'a') + u".com/",
  };
  for (const auto& shown : not_addresses) {
    EXPECT_EQ(page_address_of(shown), std::nullopt) << platform::utf16_to_utf8(shown);
  }
}

TEST(page_address, a_long_address_is_cut_whole_characters_only) {
  std::u16string shown = u"https://example.com/";
  for (int i = 0; i < 1500; ++i) shown += u'\xac00';
  auto got = page_address_of(shown);
  ASSERT_TRUE(got.has_value());
  EXPECT_LE(got->url.size(), 2048u);
  EXPECT_TRUE(platform::check_utf8(got->url).has_value());
  EXPECT_EQ(got->domain, "example.com");
}

}  // namespace
}  // namespace norvik::lock
