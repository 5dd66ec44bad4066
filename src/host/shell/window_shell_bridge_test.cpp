#include "host/shell/window_shell_bridge.h"

#include <gtest/gtest.h>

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
       {"default-src 'self';", "script-src 'self';", "connect-src 'self' https://family.example.co;",
        "frame-src 'none';", "object-src 'none';", "base-uri 'none';", "frame-ancestors 'none'"}) {
    EXPECT_NE(policy.find(directive), std::string::npos) << directive << " in " << policy;
  }
  EXPECT_EQ(policy.find('*'), std::string::npos) << "no wildcard source";
  EXPECT_EQ(policy.find("unsafe"), std::string::npos) << "no inline or eval scripts";
  EXPECT_NE(page_content_policy("").find("connect-src 'self';"), std::string::npos) << "no service: own origin only";
}

}  // namespace
}  // namespace norvik::host
