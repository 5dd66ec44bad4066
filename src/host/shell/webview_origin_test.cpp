#include "host/shell/webview_origin.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace norvik::host {
namespace {

struct url_case {
  std::string_view url;
  bool app;
};

TEST(WebviewOrigin, AcceptsOnlyTheAppsOwnOrigin) {
  constexpr std::array cases{
      url_case{"https://norvik.app", true},
      url_case{"https://norvik.app/", true},
      url_case{"https://norvik.app/index.html", true},
      url_case{"https://norvik.app/assets/app.js?v=2#x", true},
      url_case{"https://norvik.app?x", true},
      url_case{"https://norvik.app#top", true},
      url_case{"https://norvik.app.evil.com/index.html", false},
      url_case{"https://norvik.apps/index.html", false},
      url_case{"https://norvik.app:8443/index.html", false},
      url_case{"https://norvik.app@evil.com/", false},
      url_case{"http://norvik.app/index.html", false},
      url_case{"https://evil.com/https://norvik.app/", false},
      url_case{"norvik://app/index.html", false},
      url_case{"file:///C:/index.html", false},
      url_case{"about:blank", false},
      url_case{"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_webview_app_url(c.url), c.app) << c.url;
}

struct path_case {
  std::string_view url;
  std::optional<std::string> path;
};

TEST(WebviewOrigin, MapsRequestUrlsToFilePaths) {
  const std::array<path_case, 7> cases{{
      {"https://norvik.app", "/index.html"},
      {"https://norvik.app/", "/index.html"},
      {"https://norvik.app/?from=tray", "/index.html"},
      {"https://norvik.app/assets/app-1.js", "/assets/app-1.js"},
      {"https://norvik.app/assets/app.css?v=3#a", "/assets/app.css"},
      {"https://norvik.app/a#b?c", "/a"},
      {"https://other.example/index.html", std::nullopt},
  }};
  for (const auto& c : cases) EXPECT_EQ(webview_resource_path(c.url, "index.html"), c.path) << c.url;
}

class ResourceAnswers : public ::testing::Test {
 protected:
  std::array<ui_file, 3> files{{
      {"/index.html", "text/html", "<!doctype html><title>Norvik Client</title>", false, 43},
      {"/assets/logo.png", "image/png", std::string_view("\x89PNG\0\x01", 6), false, 6},
      // Marked compressed but not a valid stream: unpacking must fail.
      {"/assets/broken.js", "text/javascript", "not a stream", true, 100},
  }};
};

constexpr std::string_view policy = "default-src 'self'";

TEST_F(ResourceAnswers, ServesTheStartPageWithItsContentTypeAndPolicy) {
  const auto answer = answer_resource_request(files, "https://norvik.app/", "index.html", policy);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->reason, "OK");
  EXPECT_EQ(answer->headers, "Content-Type: text/html; charset=utf-8\r\nContent-Security-Policy: default-src 'self'");
  EXPECT_EQ(answer->body, "<!doctype html><title>Norvik Client</title>");
}

TEST_F(ResourceAnswers, ServesBinaryFilesByteForByte) {
  const auto answer = answer_resource_request(files, "https://norvik.app/assets/logo.png?x=1", "index.html", "");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->headers, "Content-Type: image/png");
  EXPECT_EQ(answer->body, std::string("\x89PNG\0\x01", 6));
}

TEST_F(ResourceAnswers, AnswersMissingAndBrokenFilesOfTheOriginWithThePolicy) {
  struct refusal {
    std::string_view url;
    int status;
  };
  const std::array<refusal, 3> cases{{
      {"https://norvik.app/assets/missing.js", 404},
      {"https://norvik.app/INDEX.HTML", 404},
      {"https://norvik.app/assets/broken.js", 500},
  }};
  for (const auto& c : cases) {
    const auto answer = answer_resource_request(files, c.url, "index.html", policy);
    ASSERT_TRUE(answer.has_value()) << c.url;
    EXPECT_EQ(answer->status, c.status) << c.url;
    EXPECT_TRUE(answer->headers.ends_with("\r\nContent-Security-Policy: default-src 'self'")) << c.url;
    EXPECT_NE(answer->body, "not a stream") << c.url;
  }
}

// The page's calls to its service, their CORS preflights and anything else outside the origin are
// not the host's to answer: answering them (as a refusal once did) cut the client off its service.
TEST_F(ResourceAnswers, LeavesEveryRequestOutsideTheOriginToTheNetwork) {
  for (std::string_view url :
       {"https://family.example.co/rest/v1/rpc/get_client_control_state",
        "http://127.0.0.1:54321/auth/v1/token?grant_type=password", "https://norvik.app.evil.com/index.html",
        "https://norvik.app:8443/index.html", "https://www.example.com/"}) {
    EXPECT_FALSE(answer_resource_request(files, url, "index.html", policy).has_value()) << url;
  }
}

}  // namespace
}  // namespace norvik::host
