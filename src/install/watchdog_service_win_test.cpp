// The cross-built executable installed as the service "NorvikWatchdog", started and stopped through
// the service control manager ("sc"), leaves its start and stop lines in the install log.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/core/scratch_machine_data_win.h"
#include "install/startup_task.h"
#include "platform/platform_test_support.h"
#include "platform/tool_runner.h"

namespace norvik::install {
namespace {

class watchdog_service_manager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!machine_.ready()) GTEST_SKIP() << machine_.refusal();
    ctx_ = std::make_unique<platform::system>(platform::testing::real_system());
    auto exe = ctx_->env.executable_path().value().parent_path() / "norvik-client.exe";
    ASSERT_TRUE(ctx_->fs.exists(exe)) << path_text(exe);
    (void)sc({"stop", "NorvikWatchdog"});
    (void)sc({"delete", "NorvikWatchdog"});
    auto created = sc({"create", "NorvikWatchdog", "binPath=", quoted_path_text(exe) + " --watchdog-service"});
    ASSERT_TRUE(created.has_value()) << created.error();
  }
  void TearDown() override {
    if (!ctx_) return;
    (void)sc({"stop", "NorvikWatchdog"});
    (void)sc({"delete", "NorvikWatchdog"});
  }

  result<std::string> sc(const std::vector<std::string>& args) {
    auto run = run_captured_tool(*ctx_, "sc", args, true);
    if (!run) return fail(run.error());
    if (run->exit_code != 0)
      return fail("sc " + args[0] + " " + platform::exit_status_text(run->exit_code) + ": " + run->out);
    return run->out;
  }

  // The service manager answers a query with "STATE : <n> <NAME>".
  bool reaches_state(const std::string& state) {
    for (int i = 0; i < 120; ++i) {  // a bound only, so a stuck service fails instead of hanging
      auto query = sc({"query", "NorvikWatchdog"});
      if (query && query->find(state) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
  }

  // The service gets the service manager's environment, not ours, but the same machine data folder:
  // the OS's, here the build's Wine prefix's own, cleared for the test.
  std::string install_log() { return ctx_->fs.read_whole(machine_.path() / "logs" / "install.log").value_or(""); }

  host::testing::scratch_machine_data machine_;
  std::unique_ptr<platform::system> ctx_;
};

TEST_F(watchdog_service_manager, start_and_stop_are_logged) {
  auto started = sc({"start", "NorvikWatchdog"});
  ASSERT_TRUE(started.has_value()) << started.error();
  ASSERT_TRUE(reaches_state("RUNNING"));
  auto stopped = sc({"stop", "NorvikWatchdog"});
  ASSERT_TRUE(stopped.has_value()) << stopped.error();
  ASSERT_TRUE(reaches_state("STOPPED"));

  const std::string log = install_log();
  auto start_line = log.find(" [watchdog] Watchdog service started.\n");
  auto stop_line = log.find(" [watchdog] Watchdog service stopped.\n");
  EXPECT_NE(start_line, std::string::npos) << log;
  EXPECT_NE(stop_line, std::string::npos) << log;
  EXPECT_LT(start_line, stop_line);
  EXPECT_EQ(log.find("Watchdog loop failed"), std::string::npos) << log;
}

}  // namespace
}  // namespace norvik::install
