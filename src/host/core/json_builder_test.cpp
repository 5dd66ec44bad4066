#include "host/core/json_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvik::host {
namespace {

// The library's own parser is the reference for values, member order, repeated keys and error texts.
result<json> library_parse(const std::string& text) {
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    return fail(e.what());
  }
}

std::string object_of(int members, const std::string& repeated_key = "") {
  std::string text = "{";
  for (int i = 0; i < members; ++i) text += "\"k" + std::to_string(members - i) + "\":" + std::to_string(i) + ",";
  if (!repeated_key.empty()) text += "\"" + repeated_key + "\":\"again\",";
  text.back() = '}';
  return text;
}

TEST(parse_json_linear, agrees_with_the_library_parser) {
  const std::vector<std::string> texts = {
      "null", " true ", "-0", "1.5e3", "18446744073709551615", "18446744073709551616", "\"\\u00e9\\ud83d\\ude00\"",
      "[]", "{}", R"({"b":1,"a":[],"c":{"z":null,"y":[1,{"x":2}]}})", R"([[[]],{"a":{"b":{}}}])",
      // A repeated key keeps its first place and its last value.
      R"({"a":1,"b":2,"a":3})", R"({"a":{"x":1},"a":[2]})",
      // Past the size from which members are indexed, a repeat early and late in the object.
      object_of(15, "k3"), object_of(16, "k16"), object_of(40, "k1"), object_of(40, "k40"), object_of(40, "new"),
      // Failures give the library's own message.
      "", "{", "[1,]", R"({"a" 1})", "nul", "1 2", "\"\xff\"", "[1]x", "{\"a\":1}}"};
  for (const auto& text : texts) {
    auto mine = parse_json_linear(text);
    auto theirs = library_parse(text);
    ASSERT_EQ(mine.has_value(), theirs.has_value()) << text;
    if (theirs) {
      EXPECT_EQ(*mine, *theirs) << text;  // ordered: equal only with the same member order
      EXPECT_EQ(mine->dump(), theirs->dump()) << text;
    } else {
      EXPECT_EQ(mine.error(), theirs.error()) << text;
    }
  }
}

// 200,000 members and a repeat of the first at the end: each member is found by its key's index, so the
// whole object is read (the library's parser would search every earlier member for each new one).
TEST(parse_json_linear, reads_an_object_of_many_members_whole) {
  auto parsed = parse_json_linear(object_of(200'000, "k200000"));
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->size(), 200'000u);
  EXPECT_EQ(parsed->begin().key(), "k200000");
  EXPECT_EQ(parsed->front(), "again");
  EXPECT_EQ((*parsed)["k1"], 199'999);
}

TEST(append_distinct_member, appends_in_order_without_lookup) {
  json object = json::object();
  append_distinct_member(object, "b", 1);
  append_distinct_member(object, "a", json::array());
  EXPECT_EQ(object.dump(), R"({"b":1,"a":[]})");
}

}  // namespace
}  // namespace norvik::host
