// The shipped Linux executable and the watchdog cycle, run against the stand-in tools in a
// temporary machine, user and tool store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "install/watchdog.h"
#include "platform/platform_test_support.h"

extern char** environ;

namespace norvik::install {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

using outcome = norvik::platform::testing::run_outcome;

class linux_machine : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"HOME", "XDG_DATA_HOME", "PROGRAMDATA", "XDG_RUNTIME_DIR", "NORVIK_TOOL_STORE", "TMPDIR", "DISPLAY",
          "WAYLAND_DISPLAY", "SUDO_UID", "PKEXEC_UID", "INVOCATION_ID", "NOTIFY_SOCKET"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    root_ = fs::temp_directory_path() / ("norvik-installer-test-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    for (const char* dir : {"home", "programdata", "run", "store", "tmp"}) fs::create_directories(root_ / dir);
    fs::permissions(root_ / "run", fs::perms::owner_all);
    set("HOME", root_ / "home");
    unsetenv("XDG_DATA_HOME");
    set("PROGRAMDATA", root_ / "programdata");
    set("XDG_RUNTIME_DIR", root_ / "run");
    set("NORVIK_TOOL_STORE", root_ / "store");
    set("TMPDIR", root_ / "tmp");
    // No display and no service manager: a start that passes the gate stops at building the shell.
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "SUDO_UID", "PKEXEC_UID", "INVOCATION_ID", "NOTIFY_SOCKET"}) {
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (pid_t pid : started_) {
      kill(pid, SIGKILL);
    }
    fs::remove_all(root_);
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  static void set(const char* name, const fs::path& value) { setenv(name, value.c_str(), 1); }

  outcome run(const fs::path& program, std::vector<std::string> args) {
    return norvik::platform::testing::run_program(program, std::move(args));
  }
  outcome client(std::vector<std::string> args = {}) { return run(NORVIK_CLIENT_EXE, std::move(args)); }
  outcome tool(const std::string& name, std::vector<std::string> args) {
    return run(fs::path(NORVIK_TOOL_DIR) / (name + ".exe"), std::move(args));
  }
  std::string install_log() const { return slurp(root_ / "programdata" / "Norvik" / "logs" / "install.log"); }
  std::string own_sid() {
    auto out =
        tool("powershell", {"-Command", "[System.Security.Principal.WindowsIdentity]::GetCurrent().User.Value"}).out;
    return out.substr(0, out.find('\r'));
  }
  static bool logged(const std::string& log, const std::string& message) {
    return log.find(" " + message + "\n") != std::string::npos;
  }

  fs::path root_;
  std::vector<pid_t> started_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(linux_machine, configure_admits_the_user_and_remove_undoes_it) {
  auto configured = client({"--configure-target-user"});
  ASSERT_EQ(configured.code, 0) << install_log();
  auto sid = own_sid();
  ASSERT_TRUE(sid.starts_with("S-1-5-21-"));
  EXPECT_TRUE(logged(install_log(), "Configured Norvik for target Windows user SID " + sid + "."));

  auto stored = tool("reg", {"query", "HKLM\\Software\\Norvik", "/v", "TargetUserSid"});
  EXPECT_NE(stored.out.find("REG_SZ    " + sid + "\r\n"), std::string::npos);
  auto run_value = tool("reg", {"query", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "/v", "Norvik"});
  EXPECT_NE(run_value.out.find("REG_SZ    \"" + fs::canonical(NORVIK_CLIENT_EXE).string() + "\"\r\n"),
            std::string::npos)
      << run_value.out;
  EXPECT_EQ(tool("schtasks", {"/Query", "/TN", "NorvikClient"}).code, 0);
  EXPECT_NE(
      slurp(root_ / "store" / "acl.txt").find((root_ / "programdata" / "Norvik" / "state").string() + "\t*" + sid),
      std::string::npos);
  EXPECT_TRUE(fs::is_empty(root_ / "tmp"));

  // Past the gate the start reaches the shell, which cannot be built without a display.
  auto started = client();
  EXPECT_EQ(started.code, 101);
  EXPECT_TRUE(started.err.starts_with("failed to build Norvik")) << started.err;
  EXPECT_FALSE(logged(install_log(), "Blocked Norvik launch from a non-target Windows user."));

  ASSERT_EQ(client({"--remove-target-user"}).code, 0);
  EXPECT_TRUE(logged(install_log(), "Removed Norvik target-user startup registration."));
  EXPECT_EQ(tool("reg", {"query", "HKLM\\Software\\Norvik", "/v", "TargetUserSid"}).code, 1);
  EXPECT_EQ(tool("reg", {"query", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "/v", "Norvik"}).code, 1);
  EXPECT_EQ(tool("schtasks", {"/Query", "/TN", "NorvikClient"}).code, 1);
}

TEST_F(linux_machine, a_failing_configuration_step_ends_with_status_1_and_its_text) {
  // A store that cannot be created makes every registry write fail.
  std::ofstream(root_ / "not-a-folder") << "x";
  set("NORVIK_TOOL_STORE", root_ / "not-a-folder" / "store");
  EXPECT_EQ(client({"--configure-target-user"}).code, 1);
  EXPECT_TRUE(
      logged(install_log(), "Installer integration failed: reg exited with exit code: 1:  ERROR: Access is denied."))
      << install_log();
  EXPECT_EQ(install_log().find("Configured Norvik"), std::string::npos);
}

TEST_F(linux_machine, another_users_sid_blocks_the_start) {
  ASSERT_EQ(tool("reg", {"add", "HKLM\\Software\\Norvik", "/v", "TargetUserSid", "/t", "REG_SZ", "/d",
                         "S-1-5-21-1-2-3-999999", "/f"})
                .code,
            0);
  auto started = client();
  EXPECT_EQ(started.code, 0);
  EXPECT_TRUE(logged(install_log(), "Blocked Norvik launch from a non-target Windows user."));
}

TEST_F(linux_machine, an_invalid_stored_sid_fails_the_removal_and_keeps_the_key) {
  ASSERT_EQ(tool("reg", {"add", "HKLM\\Software\\Norvik", "/v", "TargetUserSid", "/d", "s-1-5-21-1", "/f"}).code, 0);
  EXPECT_EQ(client({"--remove-target-user"}).code, 1);
  EXPECT_TRUE(logged(install_log(), "Installer integration failed: Target Windows user SID is invalid."));
  EXPECT_EQ(tool("reg", {"query", "HKLM\\Software\\Norvik", "/v", "TargetUserSid"}).code, 0);
  // The gate reports the same text and lets nobody in.
  EXPECT_EQ(client().code, 0);
  EXPECT_TRUE(logged(install_log(), "Could not verify target Windows user: Target Windows user SID is invalid."));
}

TEST_F(linux_machine, the_watchdog_started_from_a_shell_fails_and_logs_it) {
  EXPECT_EQ(client({"--watchdog-service"}).code, 0);
  EXPECT_TRUE(logged(install_log(), "[watchdog] Watchdog service failed: IO error in winapi call"));
}

// Started by a parent named "systemd" with INVOCATION_ID and NOTIFY_SOCKET, as the service manager
// starts a Type=notify unit: readiness is reported, SIGTERM stops the service, and the process ends
// with status 0.
TEST_F(linux_machine, the_watchdog_under_the_service_manager_stops_on_sigterm) {
  auto socket_path = root_ / "notify";
  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.string().size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, socket_path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  timeval limit{30, 0};  // a bound only, so a silent service fails instead of hanging
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  auto receive = [fd] {
    char buffer[64] = {};
    auto n = recv(fd, buffer, sizeof buffer - 1, 0);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  };

  auto manager = root_ / "systemd";
  std::ofstream(manager) << "#!/bin/sh\n\"$@\" &\necho $! > \"" << (root_ / "service.pid").string() << "\"\nwait $!\n";
  fs::permissions(manager, fs::perms::owner_all);
  setenv("INVOCATION_ID", "0123456789abcdef0123456789abcdef", 1);
  set("NOTIFY_SOCKET", socket_path);

  std::string program = manager.string(), client_exe = NORVIK_CLIENT_EXE, flag = "--watchdog-service";
  char* argv[] = {program.data(), client_exe.data(), flag.data(), nullptr};
  pid_t manager_pid = 0;
  ASSERT_EQ(posix_spawn(&manager_pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  EXPECT_EQ(receive(), "READY=1");
  auto service_pid = static_cast<pid_t>(std::atol(slurp(root_ / "service.pid").c_str()));
  ASSERT_GT(service_pid, 0);
  EXPECT_EQ(kill(service_pid, SIGTERM), 0);
  EXPECT_EQ(receive(), "STOPPING=1");
  int status = -1;
  waitpid(manager_pid, &status, 0);
  close(fd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  auto log = install_log();
  auto started = log.find(" [watchdog] Watchdog service started.\n");
  auto stopped = log.find(" [watchdog] Watchdog service stopped.\n");
  EXPECT_NE(started, std::string::npos) << log;
  EXPECT_NE(stopped, std::string::npos) << log;
  EXPECT_LT(started, stopped);
  EXPECT_EQ(log.find("failed"), std::string::npos) << log;
}

// The check cycle with the real tool runner finds the stand-ins beside this test program.
TEST_F(linux_machine, the_watchdog_cycle_restarts_the_client_through_the_task) {
  auto client_copy = root_ / "app" / "norvik-client";
  fs::create_directories(client_copy.parent_path());
  fs::copy_file("/bin/sleep", client_copy);
  // The task runs the copy with no arguments; a wrapper gives sleep its duration.
  auto wrapper = root_ / "app" / "start-client";
  std::ofstream(wrapper) << "#!/bin/sh\nexec '" << client_copy.string() << "' 300\n";
  fs::permissions(wrapper, fs::perms::owner_all);
  std::string xml = "<Task><Actions><Exec><Command>" + wrapper.string() + "</Command></Exec></Actions></Task>";
  std::string utf16 = "\xFF\xFE";
  for (char c : xml) utf16 += std::string{c, '\0'};
  std::ofstream(root_ / "task.xml", std::ios::binary) << utf16;
  ASSERT_EQ(tool("schtasks", {"/Create", "/TN", "NorvikClient", "/XML", (root_ / "task.xml").string(), "/F"}).code, 0);

  auto ctx = platform::testing::real_system();
  watchdog_state state;
  run_check_cycle(ctx, state, client_copy);
  EXPECT_TRUE(state.outage_reported);
  auto task_pid = [&] {
    return static_cast<pid_t>(std::atol(slurp(root_ / "store" / "tasks" / "norvikclient.pid").c_str()));
  };
  pid_t restarted = task_pid();
  ASSERT_GT(restarted, 0);
  started_.push_back(restarted);
  // The task starts its wrapper detached; the next cycle can only see the client once the wrapper
  // has become it.
  const auto proc_exe = fs::path("/proc") / std::to_string(restarted) / "exe";
  const auto client_real = fs::weakly_canonical(client_copy);
  // Waits (5 s at most) until the process is, or is no longer, the client.
  auto runs_client_becomes = [&](bool wanted) {
    std::error_code ec;
    for (int i = 0; i < 500 && (fs::read_symlink(proc_exe, ec) == client_real) != wanted; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return (fs::read_symlink(proc_exe, ec) == client_real) == wanted;
  };
  ASSERT_TRUE(runs_client_becomes(true)) << "the task's process never became the client";

  // The restarted client runs the installed executable: found by its path in the process list.
  run_check_cycle(ctx, state, client_copy);
  EXPECT_FALSE(state.outage_reported);

  // The child ends the client and runs a program of its own under the same file name elsewhere:
  // that is no client, and the restart is requested again.
  kill(restarted, SIGKILL);
  // Not our child, so no wait: the client is gone once its executable can no longer be read.
  ASSERT_TRUE(runs_client_becomes(false)) << "the killed client never ended";
  auto look_alike = root_ / "child" / "norvik-client";
  fs::create_directories(look_alike.parent_path());
  fs::copy_file("/bin/sleep", look_alike);
  std::string program = look_alike.string(), seconds = "300";
  char* argv[] = {program.data(), seconds.data(), nullptr};
  pid_t impostor = 0;
  ASSERT_EQ(posix_spawn(&impostor, program.c_str(), nullptr, nullptr, argv, environ), 0);
  fs::remove(root_ / "store" / "tasks" / "norvikclient.pid");
  run_check_cycle(ctx, state, client_copy);
  EXPECT_TRUE(state.outage_reported);
  kill(impostor, SIGKILL);
  waitpid(impostor, nullptr, 0);
  pid_t again = task_pid();
  EXPECT_GT(again, 0) << "the look-alike kept the watchdog from restarting the client";
  if (again > 0) started_.push_back(again);

  auto log = install_log();
  // Two outages, each logged once.
  const std::string line = "[watchdog] Norvik client is not running; requesting restart.";
  const auto first = log.find(line);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log.find(line, first + 1), std::string::npos);
}

}  // namespace
}  // namespace norvik::install
