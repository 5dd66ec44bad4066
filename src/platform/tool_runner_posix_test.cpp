// The runner against real programs on Linux: small shell scripts named like Windows tools, written
// by the test beside the test executable (the first folder the search looks in) or into a folder of
// the test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fake_environment.h"
#include "platform/os_error.h"
#include "platform/platform_test_support.h"
#include "platform/tool_runner.h"

namespace norvik::platform {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

// The temporary stream is closed at the end of its statement, before the script can be run; Linux
// refuses to execute a file that is still open for writing. The permissions call replaces the mode
// with 0700, which adds the execute bit.
void write_script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all);
}

// A tool beside the test executable, removed when the test ends. Names are unique to this file so
// other tests running at the same time never see them.
class exe_folder_tool {
 public:
  // The ".exe" matches what find_program appends to a name without extension, so tests pass the
  // bare name to the runner.
  exe_folder_tool(const std::string& name, const std::string& body)
      : path_(platform::real_environment().executable_path().value().parent_path() / (name + ".exe")) {
    write_script(path_, body);
  }
  exe_folder_tool(const exe_folder_tool&) = delete;
  exe_folder_tool& operator=(const exe_folder_tool&) = delete;
  ~exe_folder_tool() { fs::remove(path_); }

 private:
  fs::path path_;
};

// A fresh folder, deleted with its contents at scope end. If mkdtemp fails the path stays empty,
// which tests check before use and the destructor takes as nothing to remove.
class temp_folder {
 public:
  temp_folder() {
    std::string pattern = (fs::temp_directory_path() / "norvik-tools-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;
  ~temp_folder() {
    if (!path_.empty()) fs::remove_all(path_);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(tool_runner_posix, run_tool_reports_exit_code_and_both_streams) {
  // Each stream is trimmed by itself and the two are joined with one space: " out line \r\n" and
  // "err line\n" become "out line err line".
  exe_folder_tool tool("norvik-runner-test-fails", "printf ' out line \\r\\n'; printf 'err line\\n' >&2; exit 4");
  auto ctx = platform::testing::real_system();
  EXPECT_EQ(run_tool(ctx, "norvik-runner-test-fails", {}),
            fail("norvik-runner-test-fails exited with exit code: 4: out line err line"));
}

TEST(tool_runner_posix, silent_failure_and_silent_success) {
  exe_folder_tool tool("norvik-runner-test-exit", "echo done; exit \"$1\"");
  auto ctx = platform::testing::real_system();
  EXPECT_EQ(run_tool(ctx, "norvik-runner-test-exit", {"0"}), status{});
  // run_and_wait hands a non-zero exit code back as a value, where run_tool turns it into an
  // error.
  EXPECT_EQ(run_and_wait(ctx, "norvik-runner-test-exit", {"6"}), 6u);
  exe_folder_tool quiet("norvik-runner-test-quiet", "exit 1");
  // Two spaces end the text: one follows the colon, the other separates the two empty streams.
  EXPECT_EQ(run_tool(ctx, "norvik-runner-test-quiet", {}),
            fail("norvik-runner-test-quiet exited with exit code: 1:  "));
}

TEST(tool_runner_posix, arguments_with_quotes_spaces_and_backslashes_arrive_unchanged) {
  exe_folder_tool tool("norvik-runner-test-args", "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
  auto ctx = platform::testing::real_system();
  // Brackets around each argument make the empty one visible as "[]" and show where "two words"
  // begins and ends. "$PATH" would come back expanded if a shell re-read the arguments on the way.
  const strings args = {"", "two words", "say \"hi\"", "C:\\Program Files\\", "a\\\\\"b", "'single'", "$PATH"};
  auto run = run_captured_tool(ctx, "norvik-runner-test-args", args, true);
  ASSERT_TRUE(run) << run.error();
  std::string expected;
  for (const auto& a : args) expected += "[" + a + "]";
  EXPECT_EQ(run->out, expected);
}

TEST(tool_runner_posix, invalid_utf8_output_becomes_replacement_characters) {
  // Octal 351 is the byte 0xE9, a UTF-8 lead byte without its continuation, and gives one U+FFFD.
  // Bytes 0xFF and 0xFE can never occur in UTF-8 and give one each.
  exe_folder_tool tool("norvik-runner-test-cp949", "printf 'caf\\351\\r\\n'; printf '\\377\\376 x\\n' >&2; exit 2");
  auto ctx = platform::testing::real_system();
  EXPECT_EQ(run_tool(ctx, "norvik-runner-test-cp949", {}),
            fail("norvik-runner-test-cp949 exited with exit code: 2: caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD x"));
}

TEST(tool_runner_posix, a_program_only_in_the_current_folder_is_not_found) {
  temp_folder folder;
  ASSERT_FALSE(folder.path().empty());
  write_script(folder.path() / "norvik-runner-test-cwd.exe", "exit 0");
  const auto saved = fs::current_path();
  // The current folder belongs to the whole process, so both runs finish and the old folder is
  // restored before the results are checked and temp_folder deletes this one.
  fs::current_path(folder.path());
  auto ctx = platform::testing::real_system();
  auto outcome = run_tool(ctx, "norvik-runner-test-cwd", {});
  auto waited = run_and_wait(ctx, "norvik-runner-test-cwd", {});
  fs::current_path(saved);
  EXPECT_EQ(outcome, fail("program not found"));
  EXPECT_EQ(waited, fail("program not found"));
}

TEST(tool_runner_posix, a_file_that_cannot_start_gives_the_os_error_text_alone) {
  const auto path =
      platform::real_environment().executable_path().value().parent_path() / "norvik-runner-test-noexec.exe";
  // Written without the execute bit: the search finds the file because it exists, and only the
  // start fails, with EACCES. run_tool then passes that text on without its "exited with" prefix.
  std::ofstream(path) << "#!/bin/sh\nexit 0\n";
  auto ctx = platform::testing::real_system();
  auto outcome = run_tool(ctx, "norvik-runner-test-noexec", {});
  fs::remove(path);
  EXPECT_EQ(outcome, fail(platform::os_error_text(EACCES)));
}

// A tool that never ends, and a child of it that holds its output open, are both stopped at the limit.
TEST(tool_runner_posix, a_hanging_tool_and_what_it_started_are_stopped_at_the_limit) {
  temp_folder folder;
  const auto pid_file = folder.path() / "grandchild.pid";
  // The background sleep inherits the script's output and its process id goes to the file; the
  // second sleep keeps the script itself running past the limit.
  write_script(folder.path() / "norvik-hangs.exe", "sleep 300 & echo $! > '" + pid_file.string() + "'; sleep 300");
  platform::fake_environment env;
  env.search_dirs = {folder.path()};
  platform::system ctx{env, platform::real_files(), platform::real_processes()};
  // 500 ms replaces the 60-second default, yet has to leave the script time to write the process
  // id read below.
  auto outcome = run_captured_tool(ctx, "norvik-hangs", {}, true, std::chrono::milliseconds(500));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "norvik-hangs.exe did not end within 500 ms and was stopped");
  std::ifstream in(pid_file);
  pid_t grandchild = 0;
  ASSERT_TRUE(in >> grandchild);
  // Killed with its group; reaped by init, so it is gone or at most a zombie for a moment.
  bool gone = false;
  // Polls up to 100 times with 20 ms pauses, about two seconds in total.
  for (int i = 0; i < 100 && !gone; ++i) {
    // Signal 0 delivers nothing and only tests whether the process still exists; a zombie still
    // counts as existing, hence the look at its state below.
    gone = ::kill(grandchild, 0) != 0;
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    // The stat line starts with process id, name in parentheses and state, as in "123 (sleep) Z".
    // Reading by words works because this name contains no space.
    std::string pid_text, name, state;
    if (!gone && stat >> pid_text >> name >> state && state == "Z") gone = true;
    if (!gone) ::usleep(20000);
  }
  EXPECT_TRUE(gone) << "the tool's own child outlived the limit";
}

// PowerShell's fixed name could collide with other tests' stand-ins beside the executable, so these
// runs search a folder of their own.
class powershell_test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    env.search_dirs = {folder.path()};
  }
  // Overwrites the previous script, so one test can go through several behaviours in turn.
  void stand_in(const std::string& body) { write_script(folder.path() / "powershell.exe", body); }

  temp_folder folder;
  platform::fake_environment env;
  // ctx keeps a reference to env, so env has to be declared before it and outlive it.
  platform::system ctx{env, platform::real_files(), platform::real_processes()};
};

TEST_F(powershell_test, receives_the_seven_arguments_and_answers_with_trimmed_output) {
  // The spaces and line ends around the arguments must be trimmed away, while the quotes and
  // spaces inside the command stay, as it travels as a single argument.
  stand_in("printf '  '; for a in \"$@\"; do printf '<%s>' \"$a\"; done; printf '\\r\\n\\r\\n'");
  const std::string command = "(Get-LocalUser -Name \"kid one\").SID.Value";
  EXPECT_EQ(run_powershell(ctx, command),
            "<-NoLogo><-NoProfile><-NonInteractive><-ExecutionPolicy><Bypass><-Command><" + command + ">");
}

TEST_F(powershell_test, failure_and_empty_answers) {
  stand_in("echo printed; exit 2");
  // Only standard error goes into the failure text, so "printed" is missing and nothing follows
  // the colon and space.
  EXPECT_EQ(run_powershell(ctx, "x"), fail("PowerShell exited with exit code: 2: "));
  // The script exits with 0, but its output is only white space, which trims to nothing and is
  // reported as an error.
  stand_in("printf ' \\r\\n\\t'");
  EXPECT_EQ(run_powershell(ctx, "x"), fail("PowerShell returned an empty value."));
  stand_in("echo out; echo ' denied ' >&2; exit 1");
  EXPECT_EQ(run_powershell(ctx, "x"), fail("PowerShell exited with exit code: 1: denied"));
}

}  // namespace
}  // namespace norvik::platform
