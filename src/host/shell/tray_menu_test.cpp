#include "host/shell/tray_menu.h"

#include <gtest/gtest.h>

#include "host/shell/window_shell_fake.h"
#include "host/shell/window_shell_setup.h"
#include "lock/lock_flag.h"

namespace norvik::host {
namespace {

using strings = std::vector<std::string>;

TEST(TrayMenu, ItemsInMenuOrderWithTheirLabels) {
  const auto items = tray_menu_items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, "show");
  EXPECT_EQ(items[0].label, "상태창 열기");
  EXPECT_EQ(items[1].id, "sync");
  EXPECT_EQ(items[1].label, "동기화");
  EXPECT_EQ(items[2].id, "quit");
  EXPECT_EQ(items[2].label, "종료");
}

struct tray_case {
  std::string id;
  strings window_calls;
  strings emitted;
};

class TrayMenuChoice : public testing::TestWithParam<tray_case> {};

TEST_P(TrayMenuChoice, RequestsAndEmissions) {
  fake_shell_app app;
  app.main.state.visible = false;
  app.main.state.foreground = false;
  handle_tray_menu(app, GetParam().id);
  EXPECT_EQ(app.main.calls, GetParam().window_calls);
  EXPECT_EQ(app.emitted, GetParam().emitted);
  EXPECT_FALSE(app.exit_status.has_value());
}

INSTANTIATE_TEST_SUITE_P(Ids, TrayMenuChoice,
                         testing::Values(tray_case{"show", {"show", "unminimize", "focus"}, {}},
                                         tray_case{"sync", {}, {"request-sync"}},
                                         tray_case{"quit", {"show", "unminimize", "focus"}, {"request-exit-auth"}},
                                         tray_case{"Quit", {}, {}}, tray_case{"quit ", {}, {}}, tray_case{"", {}, {}}));

TEST(TrayMenu, ShowAndQuitBringAHiddenOrMinimisedWindowToTheFront) {
  for (const char* id : {"show", "quit"}) {
    for (const bool minimized : {false, true}) {
      fake_shell_app app;
      app.main.state.visible = minimized;
      app.main.state.minimized = minimized;
      app.main.state.foreground = false;
      handle_tray_menu(app, id);
      EXPECT_TRUE(app.main.state.visible) << id << " minimised " << minimized;
      EXPECT_FALSE(app.main.state.minimized) << id << " minimised " << minimized;
      EXPECT_TRUE(app.main.state.foreground) << id << " minimised " << minimized;
    }
  }
}

TEST(TrayMenu, FailingWindowRequestsDoNotStopTheRest) {
  fake_shell_app app;
  app.main.fail_on("show", "window gone");
  app.main.fail_on("unminimize", "refused");
  app.main.fail_on("focus", "refused");
  handle_tray_menu(app, "quit");
  EXPECT_EQ(app.main.calls, (strings{"show", "unminimize", "focus"}));
  EXPECT_EQ(app.emitted, strings{"request-exit-auth"});
}

TEST(TrayMenu, NothingHappensWithoutTheMainWindow) {
  for (const char* id : {"show", "sync", "quit"}) {
    fake_shell_app app;
    app.has_main = false;
    handle_tray_menu(app, id);
    EXPECT_TRUE(app.main.calls.empty()) << id;
    EXPECT_TRUE(app.emitted.empty()) << id;
  }
}

TEST(SetupStep, CreatesTheTrayWithTheMenuHandlerAndArmsTheGuard) {
  fake_shell_app app;
  std::vector<std::string> logged;
  auto done = run_setup_step(app, [&](std::string_view message, const json&) { logged.emplace_back(message); });
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(app.tray_items.size(), 3u);
  EXPECT_EQ(app.guard_installs, 1);
  EXPECT_TRUE(logged.empty());
  ASSERT_TRUE(app.tray_handler);
  app.tray_handler(app, "sync");
  EXPECT_EQ(app.emitted, strings{"request-sync"});
}

TEST(SetupStep, TrayFailureFailsTheStepBeforeTheGuard) {
  fake_shell_app app;
  app.tray_failure = "no tray";
  auto done = run_setup_step(app, [](std::string_view, const json&) {});
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), "no tray");
  EXPECT_EQ(app.guard_installs, 0);
}

TEST(SetupStep, GuardFailureIsLoggedOnceAndTheStepSucceeds) {
  fake_shell_app app;
  app.guard_failure = "keyboard grab needs an X11 display";
  std::vector<std::pair<std::string, json>> logged;
  auto done = run_setup_step(app, [&](std::string_view message, const json& metadata) {
    logged.emplace_back(std::string(message), metadata);
  });
  ASSERT_TRUE(done.has_value());
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].first, "Lock keyboard hook setup failed.");
  EXPECT_EQ(logged[0].second, (json{{"error", "keyboard grab needs an X11 display"}}));
  EXPECT_EQ(app.tray_items.size(), 3u);
}

}  // namespace
}  // namespace norvik::host
