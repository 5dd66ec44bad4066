#include "host/shell/window_shell_bridge.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace norvik::host {
namespace {

TEST(AppOrigin, OnlyTheAppsOwnOriginIsAccepted) {
  const std::pair<const char*, bool> cases[] = {
      {"norvik://app/index.html", true},
      {"norvik://app", true},
      {"norvik://app/", true},
      {"norvik://app?x=1", true},
      {"norvik://app.evil/index.html", false},
      {"norvik://application/", false},
      {"norvik://app:80@evil/", false},
      {"https://app/index.html", false},
      {"NORVIK://app/", false},
      {"about:blank", false},
      {"", false},
      {"file:///norvik://app/", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(is_app_url(url), ok) << url;
}

TEST(PageDelivery, ScriptCarriesTheMessageAsJson) {
  EXPECT_EQ(page_delivery_script(event_message("request-sync")),
            "window.dispatchEvent(new CustomEvent(\"norvik-host\", { detail: "
            "{\"event\":\"request-sync\",\"payload\":null} }));");
}

TEST(PageDelivery, AnswerTextIsEmbeddedAsAnExpressionThatParsesBack) {
  const json answer{{"id", 3}, {"ok", false}, {"error", "a \"b\" </script> \\ 한글 \u2028"}};
  const std::string script = page_delivery_script(answer.dump());
  const auto start = script.find("detail: ") + 8;
  const auto end = script.rfind(" }));");
  EXPECT_EQ(json::parse(script.substr(start, end - start)), answer);
}

TEST(PageDelivery, EventMessageHasANullPayload) {
  EXPECT_EQ(json::parse(event_message("request-exit-auth")),
            (json{{"event", "request-exit-auth"}, {"payload", nullptr}}));
}

TEST(PageContentPolicy, AllowsTheOwnOriginAndConnectionsToTheServiceOnly) {
  const std::string policy = page_content_policy("https://family.example.co");
  for (std::string_view directive :
       {"default-src 'self';", "script-src 'self';",
        "connect-src 'self' https://family.example.co wss://family.example.co;", "frame-src 'none';",
        "object-src 'none';", "base-uri 'none';", "frame-ancestors 'none'"}) {
    EXPECT_NE(policy.find(directive), std::string::npos) << directive << " in " << policy;
  }
  EXPECT_EQ(policy.find('*'), std::string::npos) << "no wildcard source";
  EXPECT_EQ(policy.find("unsafe"), std::string::npos) << "no inline or eval scripts";
  EXPECT_NE(page_content_policy("").find("connect-src 'self';"), std::string::npos) << "no service: own origin only";
  // The local stand-in's socket, and no socket address for an origin of another scheme.
  EXPECT_NE(page_content_policy("http://127.0.0.1:54321")
                .find("connect-src 'self' http://127.0.0.1:54321 ws://127.0.0.1:54321;"),
            std::string::npos);
  EXPECT_NE(page_content_policy("ftp://x.example").find("connect-src 'self' ftp://x.example;"), std::string::npos);
}

TEST(WindowFunctions, AreTheShellsOwnMessagesBesideTheCommandCalls) {
  EXPECT_FALSE(decode_window_call(R"({"id":1,"cmd":"get_machine_id","args":{}})").has_value());
  EXPECT_FALSE(decode_window_call("not json").has_value());
  EXPECT_FALSE(decode_window_call(R"({"window":"minimize"})").has_value()) << "no id: not answerable";
  const auto call = decode_window_call(R"({"id":"w3","window":"toggle_maximize"})");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->id, "w3");
  EXPECT_EQ(call->function, window_function::toggle_maximize);
}

TEST(WindowFunctions, RunOnlyKnownFunctionsAndOnlyCloseWhileLocked) {
  struct window_case {
    const char* message;
    bool locked;
    std::optional<window_function> runs;
    json answer;
  };
  const json ok_null = nullptr;
  const std::vector<window_case> cases{
      {R"({"id":1,"window":"minimize"})",
       false,
       window_function::minimize,
       {{"id", 1}, {"ok", true}, {"value", ok_null}}},
      {R"({"id":2,"window":"start_dragging"})",
       false,
       window_function::start_dragging,
       {{"id", 2}, {"ok", true}, {"value", ok_null}}},
      {R"({"id":3,"window":"close"})", true, window_function::close, {{"id", 3}, {"ok", true}, {"value", ok_null}}},
      {R"({"id":4,"window":"minimize"})",
       true,
       std::nullopt,
       {{"id", 4}, {"ok", false}, {"error", "Window functions are disabled while Norvik is locked."}}},
      {R"({"id":5,"window":"toggle_maximize"})",
       true,
       std::nullopt,
       {{"id", 5}, {"ok", false}, {"error", "Window functions are disabled while Norvik is locked."}}},
      {R"({"id":6,"window":"format_disk"})",
       false,
       std::nullopt,
       {{"id", 6}, {"ok", false}, {"error", "Unknown window function: format_disk"}}},
  };
  for (const auto& c : cases) {
    std::optional<window_function> ran;
    const auto call = decode_window_call(c.message);
    ASSERT_TRUE(call.has_value()) << c.message;
    const std::string answer = run_window_call(*call, c.locked, [&](window_function f) -> status {
      ran = f;
      return {};
    });
    EXPECT_EQ(ran, c.runs) << c.message;
    EXPECT_EQ(json::parse(answer), c.answer) << c.message;
  }
}

TEST(WindowFunctions, PassTheShellsFailureToThePage) {
  const auto call = decode_window_call(R"({"id":7,"window":"start_dragging"})");
  ASSERT_TRUE(call.has_value());
  const auto answer = json::parse(run_window_call(
      *call, false, [](window_function) -> status { return fail("No pointer device to drag the window with."); }));
  EXPECT_EQ(answer, (json{{"id", 7}, {"ok", false}, {"error", "No pointer device to drag the window with."}}));
}

}  // namespace
}  // namespace norvik::host
