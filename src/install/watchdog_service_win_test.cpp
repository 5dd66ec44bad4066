// The cross-built executable installed as the service "NorvikWatchdog", started and stopped through
// the service control manager ("sc"), leaves its start and stop lines in the install log.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/core/data_store.h"
#include "install/startup_task.h"
#include "platform/platform_test_support.h"
#include "platform/tool_runner.h"

namespace norvik::install {
namespace {

class watchdog_service_manager : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = std::make_unique<platform::system>(platform::testing::real_system());
    auto exe = ctx_->env.executable_path().value().parent_path() / "norvik-client.exe";
    ASSERT_TRUE(ctx_->fs.exists(exe)) << path_text(exe);
    (void)sc({"stop", "NorvikWatchdog"});
    (void)sc({"delete", "NorvikWatchdog"});
    auto created = sc({"create", "NorvikWatchdog", "binPath=", quoted_path_text(exe) + " --watchdog-service"});
    ASSERT_TRUE(created.has_value()) << created.error();
  }
  void TearDown() override {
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

  // The service gets the service manager's environment, not ours; under Wine its PROGRAMDATA is the
  // public profile folder. Every candidate log is read.
  std::vector<std::filesystem::path> install_logs() {
    std::vector<std::filesystem::path> logs;
    platform::system store{ctx_->env, ctx_->fs, ctx_->procs};
    if (auto dir = host::resolve_machine_data_dir(store)) logs.push_back(*dir / "logs" / "install.log");
    for (const char* name : {"PUBLIC", "ALLUSERSPROFILE"}) {
      if (auto root = ctx_->env.get(name))
        logs.push_back(std::filesystem::path(*root) / "Norvik" / "logs" / "install.log");
    }
    return logs;
  }
  std::vector<std::string> read_logs() {
    std::vector<std::string> texts;
    for (const auto& log : install_logs()) texts.push_back(ctx_->fs.read_whole(log).value_or(""));
    return texts;
  }

  std::unique_ptr<platform::system> ctx_;
};

TEST_F(watchdog_service_manager, start_and_stop_are_logged) {
  auto before = read_logs();
  auto started = sc({"start", "NorvikWatchdog"});
  ASSERT_TRUE(started.has_value()) << started.error();
  ASSERT_TRUE(reaches_state("RUNNING"));
  auto stopped = sc({"stop", "NorvikWatchdog"});
  ASSERT_TRUE(stopped.has_value()) << stopped.error();
  ASSERT_TRUE(reaches_state("STOPPED"));

  auto after = read_logs();
  std::string log;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i].size() > before[i].size()) log += after[i].substr(before[i].size());
  }
  auto start_line = log.find(" [watchdog] Watchdog service started.\n");
  auto stop_line = log.find(" [watchdog] Watchdog service stopped.\n");
  EXPECT_NE(start_line, std::string::npos) << log;
  EXPECT_NE(stop_line, std::string::npos) << log;
  EXPECT_LT(start_line, stop_line);
  EXPECT_EQ(log.find("Watchdog loop failed"), std::string::npos) << log;
}

}  // namespace
}  // namespace norvik::install
