// The Linux stand-ins run as real programs against a temporary store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "install/target_user.h"
#include "platform/platform_test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using outcome = norvik::platform::testing::run_outcome;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class stand_ins : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("norvik-tools-test-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    setenv("NORVIK_TOOL_STORE", (root_ / "store").c_str(), 1);
    unsetenv("SUDO_UID");
    unsetenv("PKEXEC_UID");
  }
  void TearDown() override {
    for (pid_t pid : started_) kill(pid, SIGKILL);
    fs::remove_all(root_);
  }

  outcome run(const std::string& tool, std::vector<std::string> args) {
    auto program = std::string(NORVIK_TOOL_DIR) + "/" + tool + ".exe";
    return norvik::platform::testing::run_program(program, std::move(args));
  }

  fs::path store() const { return root_ / "store"; }

  fs::path root_;
  std::vector<pid_t> started_;
};

std::string trim_line_end(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

TEST_F(stand_ins, reg_prints_the_windows_layout_and_fails_for_missing_values) {
  EXPECT_EQ(run("reg", {"query", "HKLM\\Software\\Norvik", "/v", "TargetUserSid"}).code, 1);
  auto added = run("reg", {"add", "HKLM\\Software\\Norvik", "/v", "TargetUserSid", "/t", "REG_SZ", "/d",
                           "S-1-5-21-7 with space", "/f"});
  ASSERT_EQ(added.code, 0) << added.err;
  // Keys and value names are case-insensitive, as in the Windows registry.
  auto q = run("reg", {"query", "hklm\\SOFTWARE\\norvik", "/v", "targetusersid"});
  EXPECT_EQ(q.code, 0);
  EXPECT_EQ(q.out,
            "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\norvik\r\n    TargetUserSid    REG_SZ    S-1-5-21-7 with space\r\n\r\n");
  EXPECT_EQ(run("reg", {"query", "HKLM\\Software\\Norvik", "/v", "Other"}).code, 1);
}

TEST_F(stand_ins, reg_add_without_force_keeps_an_existing_value) {
  ASSERT_EQ(run("reg", {"add", "HKLM\\Software\\Norvik", "/v", "A", "/d", "one", "/f"}).code, 0);
  EXPECT_EQ(run("reg", {"add", "HKLM\\Software\\Norvik", "/v", "A", "/d", "two"}).code, 1);
  EXPECT_NE(run("reg", {"query", "HKLM\\Software\\Norvik", "/v", "A"}).out.find("REG_SZ    one\r\n"),
            std::string::npos);
}

TEST_F(stand_ins, reg_delete_removes_a_value_or_a_whole_key_with_its_subkeys) {
  ASSERT_EQ(run("reg", {"add", "HKLM\\Software\\Norvik", "/v", "A", "/d", "1", "/f"}).code, 0);
  ASSERT_EQ(run("reg", {"add", "HKLM\\Software\\Norvik", "/v", "B", "/d", "2", "/f"}).code, 0);
  ASSERT_EQ(run("reg", {"add", "HKLM\\Software\\Norvik\\Sub", "/v", "C", "/d", "3", "/f"}).code, 0);
  ASSERT_EQ(run("reg", {"add", "HKLM\\Software\\NorvikOther", "/v", "D", "/d", "4", "/f"}).code, 0);

  EXPECT_EQ(run("reg", {"delete", "HKLM\\Software\\Norvik", "/v", "A", "/f"}).code, 0);
  EXPECT_EQ(run("reg", {"query", "HKLM\\Software\\Norvik", "/v", "A"}).code, 1);
  EXPECT_EQ(run("reg", {"query", "HKLM\\Software\\Norvik", "/v", "B"}).code, 0);
  EXPECT_EQ(run("reg", {"delete", "HKLM\\Software\\Norvik", "/v", "A", "/f"}).code, 1);

  EXPECT_EQ(run("reg", {"delete", "HKLM\\Software\\Norvik", "/f"}).code, 0);
  EXPECT_EQ(run("reg", {"query", "HKLM\\Software\\Norvik", "/v", "B"}).code, 1);
  EXPECT_EQ(run("reg", {"query", "HKLM\\Software\\Norvik\\Sub", "/v", "C"}).code, 1);
  EXPECT_EQ(run("reg", {"query", "HKLM\\Software\\NorvikOther", "/v", "D"}).code, 0);
  EXPECT_EQ(run("reg", {"delete", "HKLM\\Software\\Norvik", "/f"}).code, 1);
}

TEST_F(stand_ins, the_current_user_hive_is_the_users_own_hive_under_hku) {
  auto sid =
      trim_line_end(run("powershell", {"-NoLogo", "-Command", std::string(norvik::install::current_user_command)}).out);
  auto run_key = "HKU\\" + sid + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  ASSERT_EQ(run("reg", {"add", run_key, "/v", "Norvik", "/t", "REG_SZ", "/d", "\"/opt/n\"", "/f"}).code, 0);
  auto q = run("reg", {"query", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "/v", "Norvik"});
  EXPECT_EQ(q.code, 0);
  EXPECT_NE(q.out.find("    Norvik    REG_SZ    \"/opt/n\"\r\n"), std::string::npos) << q.out;
}

TEST_F(stand_ins, powershell_answers_only_the_identity_questions) {
  auto current = run("powershell", {"-NoLogo", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                    "-Command", std::string(norvik::install::current_user_command)});
  auto console = run("powershell", {"-NoLogo", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                    "-Command", std::string(norvik::install::console_user_command)});
  ASSERT_EQ(current.code, 0);
  ASSERT_EQ(console.code, 0);
  auto sid = trim_line_end(current.out);
  EXPECT_TRUE(norvik::install::validate_sid(sid).has_value()) << sid;
  EXPECT_EQ(trim_line_end(console.out), sid);

  // The account that invoked sudo is the one at the desktop.
  setenv("SUDO_UID", std::to_string(getuid() + 1).c_str(), 1);
  auto other = run("powershell", {"-Command", std::string(norvik::install::console_user_command)});
  EXPECT_NE(trim_line_end(other.out), sid);
  EXPECT_EQ(trim_line_end(run("powershell", {"-Command", std::string(norvik::install::current_user_command)}).out),
            sid);

  // A named account: the caller's own name gives the caller's SID; an unknown name fails.
  const passwd* self = getpwuid(getuid());
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(trim_line_end(run("powershell", {"-Command", norvik::install::account_sid_command(self->pw_name)}).out),
            sid);
  auto unknown = run("powershell", {"-Command", norvik::install::account_sid_command("no-such-user-norvik")});
  EXPECT_NE(unknown.code, 0);
  EXPECT_EQ(unknown.out, "");

  auto refused = run("powershell", {"-Command", "Get-Date"});
  EXPECT_NE(refused.code, 0);
  EXPECT_EQ(refused.out, "");
}

// A UTF-16LE task definition whose command is a script in a folder named with "&" and "'".
fs::path write_task(const fs::path& root, const fs::path& script) {
  auto folder = script.parent_path().string();
  auto escape = [](std::string s) {
    std::string out;
    for (char c : s) out += c == '&' ? "&amp;" : c == '\'' ? "&apos;" : std::string(1, c);
    return out;
  };
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Task version=\"1.4\">\n<Actions><Exec><Command>" +
                    escape(script.string()) + "</Command><WorkingDirectory>" + escape(folder) +
                    "</WorkingDirectory></Exec></Actions>\n</Task>";
  std::string bytes = "\xFF\xFE";
  for (char c : xml) {
    bytes += c;
    bytes += '\0';
  }
  auto file = root / "task.xml";
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

bool ended(pid_t pid) {
  auto stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

pid_t task_pid(const fs::path& store) {
  return static_cast<pid_t>(std::atol(slurp(store / "tasks" / "norvikclient.pid").c_str()));
}

TEST_F(stand_ins, schtasks_runs_the_task_once_while_its_instance_lives) {
  auto folder = root_ / "a & b's";
  fs::create_directories(folder);
  auto script = folder / "client.sh";
  std::ofstream(script) << "#!/bin/sh\nexec sleep 300\n";
  fs::permissions(script, fs::perms::owner_all);
  auto xml = write_task(root_, script);

  EXPECT_EQ(run("schtasks", {"/Run", "/TN", "NorvikClient"}).code, 1);
  ASSERT_EQ(run("schtasks", {"/Create", "/TN", "NorvikClient", "/XML", xml.string(), "/F"}).code, 0);
  EXPECT_EQ(run("schtasks", {"/Create", "/TN", "NorvikClient", "/XML", xml.string()}).code, 1);

  ASSERT_EQ(run("schtasks", {"/Run", "/TN", "NorvikClient"}).code, 0);
  pid_t first = task_pid(store());
  ASSERT_GT(first, 0);
  started_.push_back(first);
  ASSERT_EQ(run("schtasks", {"/Run", "/TN", "NorvikClient"}).code, 0);
  EXPECT_EQ(task_pid(store()), first);

  kill(first, SIGKILL);
  // SIGKILL is delivered asynchronously; the task counts as ended once its process is a zombie or gone.
  for (int i = 0; i < 3000 && !ended(first); ++i) usleep(10'000);
  ASSERT_TRUE(ended(first));
  ASSERT_EQ(run("schtasks", {"/Run", "/TN", "NorvikClient"}).code, 0);
  pid_t second = task_pid(store());
  started_.push_back(second);
  EXPECT_NE(second, first);

  EXPECT_EQ(run("schtasks", {"/Delete", "/TN", "NorvikClient", "/F"}).code, 0);
  EXPECT_EQ(run("schtasks", {"/Query", "/TN", "NorvikClient"}).code, 1);
  EXPECT_EQ(run("schtasks", {"/Delete", "/TN", "NorvikClient", "/F"}).code, 1);
}

TEST_F(stand_ins, schtasks_reports_a_command_that_cannot_start) {
  auto xml = write_task(root_, root_ / "missing" / "client");
  ASSERT_EQ(run("schtasks", {"/Create", "/TN", "NorvikClient", "/XML", xml.string(), "/F"}).code, 0);
  EXPECT_EQ(run("schtasks", {"/Run", "/TN", "NorvikClient"}).code, 1);
}

TEST_F(stand_ins, tasklist_reports_the_linux_client_by_its_windows_image_name) {
  auto client = root_ / "norvik-client";
  fs::copy_file("/bin/sleep", client);
  std::string program = client.string(), seconds = "300";
  char* argv[] = {program.data(), seconds.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  started_.push_back(pid);

  auto listed = run("tasklist", {"/FI", "IMAGENAME eq NORVIK-CLIENT.EXE", "/NH"});
  EXPECT_EQ(listed.code, 0);
  EXPECT_EQ(listed.out.find("Image Name"), std::string::npos);
  EXPECT_NE(listed.out.find("norvik-client.exe"), std::string::npos);
  EXPECT_NE(listed.out.find(" " + std::to_string(pid) + " Console"), std::string::npos) << listed.out;

  auto with_header = run("tasklist", {"/FI", "IMAGENAME eq norvik-client.exe"});
  EXPECT_NE(with_header.out.find("Image Name"), std::string::npos);

  // A client that runs for another tool store belongs to another simulated machine.
  std::string other_store = "NORVIK_TOOL_STORE=" + (root_ / "other-store").string();
  char* other_env[] = {other_store.data(), nullptr};
  pid_t other = 0;
  ASSERT_EQ(posix_spawn(&other, program.c_str(), nullptr, nullptr, argv, other_env), 0);
  started_.push_back(other);
  auto isolated = run("tasklist", {"/FI", "IMAGENAME eq norvik-client.exe", "/NH"});
  EXPECT_NE(isolated.out.find(" " + std::to_string(pid) + " Console"), std::string::npos) << isolated.out;
  EXPECT_EQ(isolated.out.find(" " + std::to_string(other) + " Console"), std::string::npos) << isolated.out;

  auto none = run("tasklist", {"/FI", "IMAGENAME eq no-such-image.exe", "/NH"});
  EXPECT_EQ(none.out, "INFO: No tasks are running which match the specified criteria.\r\n");
}

TEST_F(stand_ins, icacls_records_one_grant_per_folder_and_account) {
  auto folder = root_ / "state";
  fs::create_directories(folder);
  ASSERT_EQ(run("icacls", {folder.string(), "/grant:r", "*S-1-5-21-9:(OI)(CI)M"}).code, 0);
  ASSERT_EQ(run("icacls", {folder.string(), "/grant:r", "*S-1-5-21-8:(OI)(CI)M"}).code, 0);
  ASSERT_EQ(run("icacls", {folder.string(), "/grant:r", "*S-1-5-21-9:(OI)(CI)F"}).code, 0);
  EXPECT_EQ(slurp(store() / "acl.txt"),
            folder.string() + "\t*S-1-5-21-8\t(OI)(CI)M\n" + folder.string() + "\t*S-1-5-21-9\t(OI)(CI)F\n");
  EXPECT_NE(run("icacls", {(root_ / "absent").string(), "/grant:r", "*S-1-5-21-9:(OI)(CI)M"}).code, 0);
}

TEST_F(stand_ins, icacls_records_every_call_and_rejects_unknown_options) {
  auto folder = root_ / "data";
  fs::create_directories(folder);
  const std::vector<std::string> harden = {folder.string(), "/grant:r", "*S-1-5-18:(OI)(CI)F",
                                           "*S-1-5-32-544:(OI)(CI)F", "/Q"};
  EXPECT_EQ(run("icacls", {folder.string(), "/setowner", "*S-1-5-32-544", "/T", "/C", "/Q"}).code, 0);
  EXPECT_EQ(run("icacls", harden).code, 0);
  EXPECT_EQ(run("icacls", {folder.string(), "/inheritance:r", "/Q"}).code, 0);
  EXPECT_EQ(run("icacls", {folder.string(), "/deny", "*S-1-5-32-545:F"}).code, 87);
  EXPECT_EQ(run("icacls", {folder.string(), "/grant:r", "/Q"}).code, 87);
  EXPECT_EQ(slurp(store() / "acl.txt"),
            folder.string() + "\t*S-1-5-18\t(OI)(CI)F\n" + folder.string() + "\t*S-1-5-32-544\t(OI)(CI)F\n");
  const auto d = folder.string();
  EXPECT_EQ(slurp(store() / "icacls_calls.txt"), d + "\t/setowner\t*S-1-5-32-544\t/T\t/C\t/Q\n" + d +
                                                     "\t/grant:r\t*S-1-5-18:(OI)(CI)F\t*S-1-5-32-544:(OI)(CI)F\t/Q\n" +
                                                     d + "\t/inheritance:r\t/Q\n" + d + "\t/deny\t*S-1-5-32-545:F\n" +
                                                     d + "\t/grant:r\t/Q\n");
}

TEST_F(stand_ins, shutdown_only_records_the_request) {
  EXPECT_EQ(run("shutdown", {"/s", "/t", "0"}).code, 0);
  auto recorded = slurp(store() / "shutdown_requests.txt");
  EXPECT_TRUE(recorded.starts_with("unix:"));
  EXPECT_TRUE(recorded.ends_with(" /s /t 0\n")) << recorded;
}

}  // namespace
