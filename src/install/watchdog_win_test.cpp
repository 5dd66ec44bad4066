// The watchdog's check cycle on the real process list and real files, played as the child would: a
// program renamed "norvik-client.exe" running elsewhere, and pause files written to silence it. Every
// case must still ask for a restart. Tool runs are recorded, never made.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/core/data_store.h"
#include "host/core/names.h"
#include "host/core/scratch_machine_data_win.h"
#include "install/watchdog.h"
#include "platform/held_process_win.h"
#include "platform/platform_test_support.h"

namespace norvik::install {
namespace {

namespace fs = std::filesystem;

// The real process list; the tools the cycle would run are only recorded.
class recorded_tools final : public platform::processes {
 public:
  std::vector<platform::process_request> runs;
  result<platform::captured_run> run_captured(const platform::process_request& r) override {
    runs.push_back(r);
    return platform::captured_run{};
  }
  result<std::uint32_t> run_inherited(const platform::process_request& r) override {
    runs.push_back(r);
    return 0u;
  }
  status start_detached(const platform::process_request& r) override {
    runs.push_back(r);
    return {};
  }
  result<std::vector<platform::running_process>> list_running() override {
    return platform::real_processes().list_running();
  }
  int restarts() const {
    int n = 0;
    for (const auto& r : runs) n += r.args == std::vector<std::string>{"/Run", "/TN", "NorvikClient"} ? 1 : 0;
    return n;
  }
};

// Runs only inside a process that a test below started.
TEST(watchdog_holder, holds) {
  if (!platform::testing::hold_until_released()) GTEST_SKIP() << "started by the tests below only";
}

class watchdog_on_windows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!machine_.ready()) GTEST_SKIP() << machine_.refusal();
    fs::create_directories(machine_.path() / "state");
    fs::create_directories(machine_.path() / names::service_folder);
    installed_ = folder_.path() / "Program Files" / "Norvik" / "norvik-client.exe";
    fs::create_directories(installed_.parent_path());
    fs::copy_file(platform::real_environment().executable_path().value(), installed_);
  }
  // One cycle from a fresh state; the number of restarts it asked for.
  int cycle() {
    recorded_tools tools;
    platform::system sys{platform::real_environment(), platform::real_files(), tools};
    watchdog_state state;
    run_guarded_check_cycle(sys, state, installed_);
    return tools.restarts();
  }
  void write_pause(const std::string& text) {
    ASSERT_TRUE(
        platform::real_files().write_whole(machine_.path() / names::service_folder / names::watchdog_pause_file, text));
  }

  // The machine data folder of this test alone.
  host::testing::scratch_machine_data machine_;
  platform::testing::temp_folder folder_;
  fs::path installed_;
};

TEST_F(watchdog_on_windows, a_renamed_program_elsewhere_does_not_keep_it_quiet) {
  const fs::path look_alike = folder_.path() / "child" / "norvik-client.exe";
  fs::create_directories(look_alike.parent_path());
  fs::copy_file(installed_, look_alike);
  platform::testing::held_process held(look_alike, "watchdog_holder.holds");
  ASSERT_TRUE(held.started());
  EXPECT_EQ(cycle(), 1) << "the look-alike kept the watchdog from restarting the client";

  // The installed client itself running does count.
  platform::testing::held_process client(installed_, "watchdog_holder.holds");
  ASSERT_TRUE(client.started());
  EXPECT_EQ(cycle(), 0);
}

// The service folder is closed to the child; a damaged or far-ahead pause there still never silences it.
TEST_F(watchdog_on_windows, pause_files_out_of_bounds_do_not_silence_it) {
  const std::uint64_t now = platform::real_environment().unix_seconds();
  struct row {
    const char* name;
    std::string text;
  } rows[] = {
      {"the largest number", "18446744073709551615"},
      {"a day ahead", std::to_string(now + 86'400)},
      {"oversized (8 MB of digits)", std::string(8 * 1024 * 1024, '9')},
      {"a valid pause buried after 64 spaces", std::string(64, ' ') + std::to_string(now + 300)},
      {"garbage", "\xFF\xFE garbage \x00 17"},
  };
  for (const auto& r : rows) {
    write_pause(r.text);
    EXPECT_EQ(cycle(), 1) << r.name << ": the pause file silenced the watchdog";
  }
  // An approved exit's pause (600 s) is honoured.
  write_pause(std::to_string(now + 600));
  EXPECT_EQ(cycle(), 0);
}

}  // namespace
}  // namespace norvik::install
