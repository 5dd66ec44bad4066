#include "host/core/typed_command.h"

#include <gtest/gtest.h>

#include "host/core/fake_window_ops.h"

namespace norvik::host {
namespace {

// One command of each shape: its parameter list is the only schema it has.
struct typed_table {
  command_table table;
  std::string seen_text;
  bool seen_flag = false;
  json seen_value;
  lock::window_ops* seen_window = nullptr;

  typed_table() {
    add_command(table, "all_kinds", {"file", "locked", "value"},
                [this](const std::string& file, bool locked, const json& value, call_context& ctx) {
                  seen_text = file;
                  seen_flag = locked;
                  seen_value = value;
                  seen_window = ctx.window;
                  return status{};
                });
    add_command(table, "answers", [] { return result<std::string>("value"); });
    add_command(table, "fails", {"why"}, [](const std::string& why) { return status(fail(why)); });
  }
};

TEST(typed_command, parameters_become_the_schema_with_the_strict_rules) {
  struct row {
    const char* args;
    bool accepted;
    const char* named_key;  // the key a refusal names
  } rows[] = {
      {R"({"file":"config.json","locked":true,"value":{"a":1}})", true, ""},
      {R"({"file":"config.json","locked":"true","value":null})", false, "\"locked\""},
      {R"({"file":1,"locked":true,"value":null})", false, "\"file\""},
      {R"({"file":"f","locked":false})", false, "\"value\""},
  };
  for (const auto& r : rows) {
    typed_table t;
    lock::fake_window_ops window;
    call_context ctx{&window, nullptr};
    auto answer = t.table.dispatch("all_kinds", json::parse(r.args), ctx);
    ASSERT_TRUE(answer.has_value()) << r.args;
    ASSERT_EQ(answer->has_value(), r.accepted) << r.args;
    if (!r.accepted) {
      EXPECT_NE(answer->error().find(r.named_key), std::string::npos) << answer->error();
      EXPECT_EQ(t.seen_window, nullptr) << "the handler ran for " << r.args;
      continue;
    }
    EXPECT_TRUE((*answer)->is_null());
    EXPECT_EQ(t.seen_text, "config.json");
    EXPECT_TRUE(t.seen_flag);
    EXPECT_EQ(t.seen_value, json::parse(R"({"a":1})"));
    EXPECT_EQ(t.seen_window, &window);
  }
}

TEST(typed_command, results_and_errors_become_answers) {
  typed_table t;
  call_context ctx;
  EXPECT_EQ(t.table.dispatch("answers", json::object(), ctx)->value(), json("value"));
  auto failed = t.table.dispatch("fails", json::parse(R"({"why":"one line"})"), ctx);
  ASSERT_FALSE(failed->has_value());
  EXPECT_EQ(failed->error(), "one line");
}

}  // namespace
}  // namespace norvik::host
