// The runner against real Windows programs: Wine's (or Windows') own reg.exe, read-only, and a
// small echo program built for these tests and placed beside the test executable.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform_test_support.h"
#include "platform/tool_runner.h"

namespace norvik::platform {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

const char* const echo_tool = "norvik-echo-args";
const char* const version_key = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion";

struct echoed {
  strings shell_split;  // CommandLineToArgvW
  strings crt_split;    // the C runtime
};

echoed parse_echo(const std::string& out) {
  echoed e;
  strings* target = &e.shell_split;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\0', start);
    if (end == std::string::npos) end = out.size();
    std::string item = out.substr(start, end - start);
    if (item == "--crt--" && target == &e.shell_split) {
      target = &e.crt_split;
    } else {
      target->push_back(item);
    }
    start = end + 1;
  }
  return e;
}

fs::path exe_folder() { return platform::real_environment().executable_path().value().parent_path(); }

TEST(tool_runner_win, reg_query_of_an_existing_value_succeeds) {
  auto ctx = platform::testing::real_system();
  const strings args = {"query", version_key, "/v", "ProductName"};
  auto run = run_captured_tool(ctx, "reg", args, true);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 0u);
  const auto out = captured_text(run->out);
  EXPECT_NE(out.find("ProductName"), std::string::npos) << out;
  EXPECT_NE(out.find("REG_SZ"), std::string::npos) << out;
  EXPECT_EQ(run_tool(ctx, "reg", args), status{});
}

TEST(tool_runner_win, reg_query_of_a_missing_value_exits_with_1) {
  auto ctx = platform::testing::real_system();
  auto outcome = run_tool(ctx, "reg", {"query", version_key, "/v", "NorvikNoSuchValue"});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().rfind("reg exited with exit code: 1: ", 0), 0u) << outcome.error();
}

TEST(tool_runner_win, every_argument_reaches_the_tool_unchanged) {
  auto ctx = platform::testing::real_system();
  const strings args = {"plain",        "",   "two words", "say \"hi\"", "C:\\Program Files\\",  "a\\\\\"b", "\t",
                        "trailing\\\\", "\"", "\\\"\\",    "-Command",   "Get-Thing \"x y\" 'z'"};
  auto run = run_captured_tool(ctx, echo_tool, args, true);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 0u);
  auto echoed_back = parse_echo(run->out);
  EXPECT_EQ(echoed_back.shell_split, args);
  EXPECT_EQ(echoed_back.crt_split, args);
  EXPECT_EQ(run->err, "argc=" + std::to_string(args.size() + 1));
}

TEST(tool_runner_win, non_ascii_arguments_arrive_as_utf_16) {
  auto ctx = platform::testing::real_system();
  const strings args = {"\xEC\x82\xAC\xEC\x9A\xA9\xEC\x9E\x90 \xEC\x9D\xB4\xEB\xA6\x84", "caf\xC3\xA9"};
  auto run = run_captured_tool(ctx, echo_tool, args, true);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(parse_echo(run->out).shell_split, args);
}

TEST(tool_runner_win, exit_codes_with_the_high_bit_set) {
  auto ctx = platform::testing::real_system();
  auto run = run_captured_tool(ctx, echo_tool, {"--exit=0xC0000005"}, false);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 0xC0000005u);
  auto outcome = run_tool(ctx, echo_tool, {"--exit=0xC0000005"});
  ASSERT_FALSE(outcome);
  const std::string prefix = std::string(echo_tool) + " exited with exit code: 0xc0000005: ";
  EXPECT_EQ(outcome.error().rfind(prefix, 0), 0u) << outcome.error();
  EXPECT_TRUE(outcome.error().ends_with(" argc=2")) << outcome.error();
  EXPECT_EQ(run_and_wait(ctx, echo_tool, {"--exit=3"}), 3u);
}

TEST(tool_runner_win, big_output_on_both_streams_does_not_stall) {
  auto ctx = platform::testing::real_system();
  auto run = run_captured_tool(ctx, echo_tool, {"--flood"}, true);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->out.substr(0, 500000), std::string(500000, 'o'));
  EXPECT_EQ(run->err, std::string(500000, 'e') + "argc=2");
}

// A tool that never ends (and the child it started, which holds its output pipes) is stopped at the
// limit; the caller gets the limit's text instead of waiting for ever.
TEST(tool_runner_win, a_hanging_tool_and_its_child_are_stopped_at_the_limit) {
  auto ctx = platform::testing::real_system();
  const auto pid_file = fs::temp_directory_path() / ("norvik-hang-" + std::to_string(GetCurrentProcessId()) + ".pid");
  fs::remove(pid_file);
  auto run = run_captured_tool(ctx, echo_tool, {"--hang=" + pid_file.string()}, true, std::chrono::milliseconds(3000));
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), std::string(echo_tool) + ".exe did not end within 3 s and was stopped");
  std::ifstream in(pid_file);
  DWORD child_pid = 0;
  ASSERT_TRUE(in >> child_pid) << "the tool never started its child";
  in.close();
  fs::remove(pid_file);
  HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, child_pid);
  if (child != nullptr) {
    EXPECT_EQ(WaitForSingleObject(child, 5000), WAIT_OBJECT_0) << "the tool's child outlived the limit";
    CloseHandle(child);
  }
}

TEST(tool_runner_win, an_inherited_run_that_hangs_is_stopped_too) {
  auto ctx = platform::testing::real_system();
  auto path = find_program(ctx, echo_tool);
  ASSERT_TRUE(path) << path.error();
  auto waited = ctx.procs.run_inherited({*path, {"--hang-child"}, true, std::chrono::milliseconds(1500)});
  EXPECT_EQ(waited, fail(std::string(echo_tool) + ".exe did not end within 1500 ms and was stopped"));
}

// Restores the current folder when the test ends, whatever happens in between.
class current_folder_scope {
 public:
  explicit current_folder_scope(const fs::path& folder) : saved_(fs::current_path()) { fs::current_path(folder); }
  ~current_folder_scope() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST(tool_runner_win, a_program_only_in_the_current_folder_is_not_found) {
  auto ctx = platform::testing::real_system();
  const auto folder = fs::temp_directory_path() / ("norvik-cwd-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(folder);
  fs::copy_file(exe_folder() / (std::string(echo_tool) + ".exe"), folder / "norvik-cwd-only.exe",
                fs::copy_options::overwrite_existing);
  {
    current_folder_scope in_folder(folder);
    ASSERT_TRUE(fs::exists("norvik-cwd-only.exe"));
    EXPECT_EQ(run_tool(ctx, "norvik-cwd-only", {}), fail("program not found"));
    EXPECT_EQ(run_and_wait(ctx, "norvik-cwd-only", {}), fail("program not found"));
  }
  fs::remove_all(folder);
}

TEST(tool_runner_win, a_file_that_cannot_start_gives_the_os_error_text_alone) {
  auto ctx = platform::testing::real_system();
  const auto bogus = exe_folder() / "norvik-not-a-program.exe";
  std::ofstream(bogus, std::ios::binary) << "this is not a program";
  auto outcome = run_tool(ctx, "norvik-not-a-program", {});
  fs::remove(bogus);
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().ends_with(")")) << outcome.error();
  EXPECT_NE(outcome.error().find(" (os error "), std::string::npos) << outcome.error();
  EXPECT_EQ(outcome.error().find("exited with"), std::string::npos) << outcome.error();
  EXPECT_EQ(outcome.error().find("not-a-program"), std::string::npos) << outcome.error();
}

}  // namespace
}  // namespace norvik::platform
