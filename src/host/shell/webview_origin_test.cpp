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

TEST_F(ResourceAnswers, ServesTheStartPageWithItsContentType) {
  const auto answer = answer_resource_request(files, "https://norvik.app/", "index.html");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.reason, "OK");
  EXPECT_EQ(answer.headers, "Content-Type: text/html; charset=utf-8");
  EXPECT_EQ(answer.body, "<!doctype html><title>Norvik Client</title>");
}

TEST_F(ResourceAnswers, ServesBinaryFilesByteForByte) {
  const auto answer = answer_resource_request(files, "https://norvik.app/assets/logo.png?x=1", "index.html");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.headers, "Content-Type: image/png");
  EXPECT_EQ(answer.body, std::string("\x89PNG\0\x01", 6));
}

TEST_F(ResourceAnswers, RefusesMissingFilesOtherOriginsAndBrokenFiles) {
  struct refusal {
    std::string_view url;
    int status;
  };
  const std::array<refusal, 5> cases{{
      {"https://norvik.app/assets/missing.js", 404},
      {"https://norvik.app/INDEX.HTML", 404},
      {"https://norvik.app.evil.com/index.html", 403},
      {"https://www.example.com/", 403},
      {"https://norvik.app/assets/broken.js", 500},
  }};
  for (const auto& c : cases) {
    const auto answer = answer_resource_request(files, c.url, "index.html");
    EXPECT_EQ(answer.status, c.status) << c.url;
    EXPECT_NE(answer.body, "not a stream") << c.url;
  }
}

}  // namespace
}  // namespace norvik::host
