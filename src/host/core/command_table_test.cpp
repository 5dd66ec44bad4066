#include "host/core/command_table.h"

#include <gtest/gtest.h>

namespace norvik::host {
namespace {

// A table with one command per argument type whose handler records that it ran.
struct recording_table {
  command_table table;
  int runs = 0;
  decoded_args last;
  call_context ctx;

  recording_table() {
    auto record = [this](const decoded_args& args, call_context&) -> result<json> {
      ++runs;
      last = args;
      return json(nullptr);
    };
    table.add({"takes_text", {{"file", arg_type::text}}, record});
    table.add({"takes_flag", {{"locked", arg_type::flag}}, record});
    table.add({"takes_any", {{"value", arg_type::any}}, record});
    table.add({"takes_two", {{"message", arg_type::text}, {"metadata", arg_type::any}}, record});
    table.add({"takes_none", {}, record});
  }
};

TEST(command_table, decoding_enforces_types_without_conversion) {
  struct decode_case {
    std::string cmd;
    std::string args;
    bool accepted;
  };
  const decode_case cases[] = {
      {"takes_text", R"({"file":"config.json"})", true},
      {"takes_text", R"({"file":1})", false},
      {"takes_text", R"({"file":null})", false},
      {"takes_text", R"({"file":["config.json"]})", false},
      {"takes_text", R"({})", false},
      {"takes_text", R"({"File":"config.json"})", false},
      {"takes_flag", R"({"locked":true})", true},
      {"takes_flag", R"({"locked":false})", true},
      {"takes_flag", R"({"locked":"true"})", false},
      {"takes_flag", R"({"locked":1})", false},
      {"takes_flag", R"({"locked":null})", false},
      {"takes_any", R"({"value":null})", true},
      {"takes_any", R"({"value":{"a":[1,2]}})", true},
      {"takes_any", R"({})", false},
      {"takes_two", R"({"message":"m"})", false},
      {"takes_two", R"({"message":"m","metadata":null})", true},
      {"takes_none", R"({"unrelated":1,"more":[true]})", true},
      {"takes_text", R"({"file":"a","extra":{"x":1}})", true},
  };
  for (const auto& c : cases) {
    recording_table t;
    auto answer = t.table.dispatch(c.cmd, json::parse(c.args), t.ctx);
    ASSERT_TRUE(answer.has_value()) << c.cmd;
    EXPECT_EQ(answer->has_value(), c.accepted) << c.cmd << " " << c.args;
    EXPECT_EQ(t.runs, c.accepted ? 1 : 0) << c.cmd << " " << c.args;
  }
}

TEST(command_table, failure_names_command_and_key_and_stops_at_the_first) {
  recording_table t;
  auto missing = t.table.dispatch("takes_two", json::parse(R"({"metadata":{}})"), t.ctx);
  ASSERT_FALSE(missing->has_value());
  EXPECT_NE(missing->error().find("takes_two"), std::string::npos);
  EXPECT_NE(missing->error().find("\"message\""), std::string::npos);

  auto both_bad = t.table.dispatch("takes_two", json::parse(R"({"message":5,"metadata":1})"), t.ctx);
  EXPECT_NE(both_bad->error().find("\"message\""), std::string::npos);
  EXPECT_EQ(both_bad->error().find("\"metadata\""), std::string::npos);
  EXPECT_EQ(t.runs, 0);
}

TEST(command_table, arguments_reach_the_handler_in_table_order_unchanged) {
  recording_table t;
  auto answer = t.table.dispatch("takes_two", json::parse(R"({"metadata":{"b":1,"a":[null]},"message":"hi"})"), t.ctx);
  ASSERT_TRUE(answer->has_value());
  ASSERT_EQ(t.last.size(), 2u);
  EXPECT_EQ(t.last[0], "hi");
  EXPECT_EQ(t.last[1].dump(), R"({"b":1,"a":[null]})");
}

TEST(command_table, names_match_byte_for_byte) {
  recording_table t;
  for (const char* name : {"TAKES_NONE", "takes_none ", " takes_none", "takes", "takes_none\n", ""}) {
    EXPECT_FALSE(t.table.dispatch(name, json::object(), t.ctx).has_value()) << name;
  }
  EXPECT_EQ(t.runs, 0);
}

TEST(command_table, handler_errors_and_exceptions_become_one_line_answers) {
  command_table table;
  call_context ctx;
  table.add({"fails", {}, [](const decoded_args&, call_context&) -> result<json> {
               return fail("The device is not ready.");
             }});
  table.add({"throws", {}, [](const decoded_args&, call_context&) -> result<json> { return json::parse("not json"); }});
  EXPECT_EQ(table.dispatch("fails", json::object(), ctx)->error(), "The device is not ready.");
  auto thrown = table.dispatch("throws", json::object(), ctx);
  ASSERT_FALSE(thrown->has_value());
  EXPECT_NE(thrown->error().find("throws"), std::string::npos);
}

}  // namespace
}  // namespace norvik::host
