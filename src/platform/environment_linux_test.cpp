// The fixed Linux mapping of the known folders and the per-session instance lock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>

#include "platform/environment.h"
#include "platform/instance_mutex.h"
#include "platform/platform_test_support.h"

namespace norvik::platform {
namespace {

// Sets or unsets variables for one test and puts the old values back.
class scoped_vars {
 public:
  void set(const char* name, const char* value) {
    if (!saved_.contains(name)) {
      const char* old = ::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~scoped_vars() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(linux_environment, app_data_root_is_xdg_data_home_else_home_local_share) {
  scoped_vars vars;
  auto& env = real_environment();
  vars.set("XDG_DATA_HOME", "/srv/data home");
  vars.set("HOME", "/home/kid");
  EXPECT_EQ(env.roaming_app_data().value(), "/srv/data home");
  vars.set("XDG_DATA_HOME", "relative/ignored");
  EXPECT_EQ(env.roaming_app_data().value(), "/home/kid/.local/share");
  vars.set("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(env.roaming_app_data().value(), "/home/kid/.local/share");
  vars.set("HOME", nullptr);
  EXPECT_FALSE(env.roaming_app_data().has_value());
}

TEST(linux_environment, machine_root_is_programdata_else_var_lib) {
  scoped_vars vars;
  vars.set("PROGRAMDATA", "/tmp/pd");
  EXPECT_EQ(real_environment().program_data(), "/tmp/pd");
  vars.set("PROGRAMDATA", nullptr);
  EXPECT_EQ(real_environment().program_data(), "/var/lib");
}

TEST(linux_environment, tool_search_starts_beside_the_executable_and_skips_relative_path_entries) {
  scoped_vars vars;
  vars.set("PATH", "/usr/local/bin::.:bin:/usr/bin");
  auto& env = real_environment();
  auto exe = env.executable_path().value();
  EXPECT_EQ(exe.filename(), "norvik_platform_test");
  auto dirs = env.tool_search_dirs();
  EXPECT_EQ(dirs, (std::vector<std::filesystem::path>{exe.parent_path(), "/usr/local/bin", "/usr/bin"}));
  auto args = env.arguments();
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args[0].find("norvik_platform_test"), std::string::npos);
}

TEST(linux_environment, hardware_identity_is_the_machine_id_whatever_the_child_sets) {
  std::ifstream file("/etc/machine-id");
  std::string expected;
  if (!std::getline(file, expected) || expected.empty()) GTEST_SKIP() << "this machine has no /etc/machine-id";
  scoped_vars vars;
  vars.set("HOME", "/tmp");
  vars.set("XDG_DATA_HOME", "/tmp");
  EXPECT_EQ(real_environment().hardware_identity().value_or(""), expected);
}

TEST(linux_instance_lock, is_a_file_in_the_session_runtime_folder) {
  testing::temp_folder runtime;
  scoped_vars vars;
  vars.set("XDG_RUNTIME_DIR", runtime.path().c_str());
  EXPECT_EQ(claim_single_instance("Local\\NorvikLockFileTest"), instance_claim::acquired);
  EXPECT_TRUE(std::filesystem::exists(runtime.path() / "Local_NorvikLockFileTest.lock"));
  EXPECT_EQ(claim_single_instance("Local\\NorvikLockFileTest"), instance_claim::already_running);

  // A child started after the claim must not hold the lock: it would outlive a crashed client.
  pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", "ls -l /proc/$$/fd | grep -q NorvikLockFileTest && exit 3; exit 0", nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace norvik::platform
