#include "platform/web_view_variables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace norvik::platform {
namespace {

TEST(web_view_variables, names_that_steer_the_web_view_or_the_toolkit) {
  struct name_case {
    const char* name;
    bool dropped;
  };
  for (const auto& c : {
           name_case{"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", true},
           name_case{"WEBVIEW2_USER_DATA_FOLDER", true},
           name_case{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", true},
           name_case{"WEBKIT_INSPECTOR_HTTP_SERVER", true},
           name_case{"WEBKIT_INSPECTOR_SERVER", true},
           name_case{"WEBKIT_FORCE_SANDBOX", true},
           name_case{"GTK_DEBUG", true},
           name_case{"GTK_MODULES", true},
           name_case{"GTK3_MODULES", true},
           name_case{"GOBJECT_DEBUG", true},
           // Only the prefix itself, or a name that merely contains one, is something else.
           name_case{"WEBKIT_", false},
           name_case{"MY_WEBKIT_INSPECTOR_SERVER", false},
           name_case{"GTK_DEBUGGER", false},
           name_case{"GTK_THEME", false},
           name_case{"PATH", false},
           name_case{"", false},
       }) {
    EXPECT_EQ(is_web_view_variable(c.name), c.dropped) << c.name;
  }
#if defined(_WIN32)
  EXPECT_TRUE(is_web_view_variable("WebView2_Additional_Browser_Arguments")) << "Windows names have no case";
  EXPECT_TRUE(is_web_view_variable("gtk_debug"));
#else
  EXPECT_FALSE(is_web_view_variable("webkit_inspector_server")) << "not the name the library reads";
#endif
}

#if !defined(_WIN32)
// The process's own environment, as the toolkit and the web process started from it see it.
TEST(web_view_variables, clearing_removes_them_and_keeps_the_rest) {
  ::setenv("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9271", 1);
  ::setenv("GTK_DEBUG", "interactive", 1);
  ::setenv("GTK3_MODULES", "/tmp/child.so", 1);
  ::setenv("NORVIK_TEST_KEPT", "kept", 1);
  clear_web_view_variables();
  EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_HTTP_SERVER"), nullptr);
  EXPECT_EQ(std::getenv("GTK_DEBUG"), nullptr);
  EXPECT_EQ(std::getenv("GTK3_MODULES"), nullptr);
  ASSERT_NE(std::getenv("NORVIK_TEST_KEPT"), nullptr);
  EXPECT_EQ(std::string(std::getenv("NORVIK_TEST_KEPT")), "kept");
  ::unsetenv("NORVIK_TEST_KEPT");
}
#endif

}  // namespace
}  // namespace norvik::platform
