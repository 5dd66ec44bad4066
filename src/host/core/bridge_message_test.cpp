#include "host/core/bridge_message.h"

#include <gtest/gtest.h>

namespace norvik::host {
namespace {

struct echo_table {
  command_table table;
  call_context ctx;
  int runs = 0;
  echo_table() {
    table.add({"echo", {{"value", arg_type::any}}, [this](const decoded_args& args, call_context&) -> result<json> {
                 ++runs;
                 return args[0];
               }});
    table.add({"broken", {}, [](const decoded_args&, call_context&) -> result<json> {
                 return fail("Access is denied. (os error 5)");
               }});
  }
  json send(std::string_view text) { return json::parse(handle_bridge_message(table, text, ctx)); }
};

TEST(bridge_message, success_and_failure_answers_carry_the_call_id) {
  echo_table t;
  EXPECT_EQ(t.send(R"({"id":7,"cmd":"echo","args":{"value":{"잠금":[1,null]}}})").dump(),
            R"({"id":7,"ok":true,"value":{"잠금":[1,null]}})");
  EXPECT_EQ(t.send(R"({"id":"a-1","cmd":"broken"})").dump(),
            R"J({"id":"a-1","ok":false,"error":"Access is denied. (os error 5)"})J");
}

TEST(bridge_message, unknown_command_gets_the_shells_own_text) {
  echo_table t;
  auto answer = t.send(R"({"id":3,"cmd":"Echo","args":{"value":1}})");
  EXPECT_EQ(answer["id"], 3);
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(answer["error"], "Unknown command: Echo");
  EXPECT_EQ(t.runs, 0);
}

TEST(bridge_message, malformed_messages_get_a_clear_error_and_run_nothing) {
  struct malformed {
    std::string text;
    std::string error_part;
    json id;
  };
  const malformed cases[] = {
      {"not json", "not JSON", nullptr},
      {"[1,2]", "not a JSON object", nullptr},
      {R"({"cmd":"echo","args":{"value":1}})", "no \"id\"", nullptr},
      {R"({"id":null,"cmd":"echo","args":{"value":1}})", "\"id\"", nullptr},
      {R"({"id":4,"args":{"value":1}})", "\"cmd\"", 4},
      {R"({"id":5,"cmd":12})", "\"cmd\"", 5},
      {R"({"id":6,"cmd":"echo","args":[1]})", "\"args\"", 6},
      {R"({"id":"x","cmd":"echo","args":"value"})", "\"args\"", "x"},
  };
  for (const auto& c : cases) {
    echo_table t;
    auto answer = t.send(c.text);
    EXPECT_EQ(answer["ok"], false) << c.text;
    EXPECT_EQ(answer["id"], c.id) << c.text;
    EXPECT_NE(answer["error"].get<std::string>().find(c.error_part), std::string::npos) << answer.dump();
    EXPECT_EQ(t.runs, 0) << c.text;
  }
}

TEST(bridge_message, argument_decoding_failure_is_answered_not_run) {
  echo_table t;
  auto answer = t.send(R"({"id":9,"cmd":"echo","args":{}})");
  EXPECT_EQ(answer["ok"], false);
  EXPECT_NE(answer["error"].get<std::string>().find("\"value\""), std::string::npos);
  EXPECT_EQ(t.runs, 0);
}

TEST(bridge_message, invalid_utf8_in_an_error_text_is_replaced_not_thrown) {
  auto text = encode_bridge_answer(1, std::unexpected(std::string("bad \xFF byte")));
  EXPECT_EQ(json::parse(text)["error"], "bad \xEF\xBF\xBD byte");
}

}  // namespace
}  // namespace norvik::host
