// The built executable itself, started as a separate process with a machine data folder of the test's own.
#include <gtest/gtest.h>

#include <regex>

#include "host/core/scratch_machine_data.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/platform_test_support.h"
#include "platform/processes.h"

namespace norvik {
namespace {

std::filesystem::path client_path() {
  auto exe = platform::real_environment().executable_path().value();
  return exe.parent_path() / ("norvik-client" + exe.extension().string());
}

TEST(norvik_client, watchdog_mode_outside_the_service_manager_logs_and_ends_with_zero) {
  host::testing::scratch_machine_data machine;
  if (!machine.ready()) GTEST_SKIP() << machine.refusal();
  auto ran = platform::real_processes().run_captured({client_path(), {"--watchdog-service"}, true});
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(ran->exit_code, 0u);
  auto log = platform::real_files().read_whole(machine.path() / "logs" / "install.log");
  ASSERT_TRUE(log.has_value()) << log.error();
  EXPECT_TRUE(std::regex_match(
      *log, std::regex("unix:[1-9][0-9]* \\[watchdog\\] Watchdog service failed: IO error in winapi call\n")))
      << *log;
}

}  // namespace
}  // namespace norvik
