// The built executable itself, started as a separate process with its machine data in a temp folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/platform_test_support.h"
#include "platform/processes.h"

namespace norvik {
namespace {

void set_program_data(const std::filesystem::path& dir) {
#ifdef _WIN32
  ::_putenv_s("PROGRAMDATA", dir.string().c_str());
#else
  ::setenv("PROGRAMDATA", dir.c_str(), 1);
#endif
}

std::filesystem::path client_path() {
  auto exe = platform::real_environment().executable_path().value();
  return exe.parent_path() / ("norvik-client" + exe.extension().string());
}

TEST(norvik_client, watchdog_mode_outside_the_service_manager_logs_and_ends_with_zero) {
  platform::testing::temp_folder machine;
  set_program_data(machine.path());
  auto ran = platform::real_processes().run_captured({client_path(), {"--watchdog-service"}, true});
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(ran->exit_code, 0u);
  auto log = platform::real_files().read_whole(machine.path() / "Norvik" / "logs" / "install.log");
  ASSERT_TRUE(log.has_value()) << log.error();
  EXPECT_TRUE(std::regex_match(
      *log, std::regex("unix:[1-9][0-9]* \\[watchdog\\] Watchdog service failed: IO error in winapi call\n")))
      << *log;
}

}  // namespace
}  // namespace norvik
