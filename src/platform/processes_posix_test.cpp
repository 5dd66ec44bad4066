#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os_error.h"
#include "platform/processes.h"

namespace norvik::platform {
namespace {

namespace fs = std::filesystem;

class posix_processes_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "norvik-proc-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path script(const std::string& name, const std::string& body) {
    auto path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  fs::path dir;
};

TEST_F(posix_processes_test, captures_both_streams_and_the_exit_code) {
  auto tool = script("both.exe", "printf 'to out\\n'; printf 'to err\\r\\n' >&2; exit 42");
  auto run = real_processes().run_captured({tool, {}, true});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 42u);
  EXPECT_EQ(run->out, "to out\n");
  EXPECT_EQ(run->err, "to err\r\n");
}

TEST_F(posix_processes_test, exit_codes_arrive_unchanged) {
  for (std::uint32_t code : {0u, 1u, 2u, 255u}) {
    auto tool = script("exit.exe", "exit " + std::to_string(code));
    auto run = real_processes().run_captured({tool, {}, false});
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->exit_code, code);
    auto inherited = real_processes().run_inherited({tool, {}, false});
    ASSERT_TRUE(inherited) << inherited.error();
    EXPECT_EQ(*inherited, code);
  }
}

TEST_F(posix_processes_test, a_signal_death_reports_128_plus_the_signal) {
  auto tool = script("killed.exe", "kill -TERM $$");
  auto run = real_processes().run_captured({tool, {}, true});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 128u + SIGTERM);
}

TEST_F(posix_processes_test, arguments_arrive_unchanged) {
  auto tool = script("args.exe", "for a in \"$@\"; do printf '%s|' \"$a\"; done");
  const std::vector<std::string> args = {"",   "two words", "say \"hi\"", "C:\\dir\\\\",
                                         "\t", "*",         "$HOME",      "\xEC\x82\xAC"};
  auto run = real_processes().run_captured({tool, args, true});
  ASSERT_TRUE(run) << run.error();
  std::string expected;
  for (const auto& a : args) expected += a + "|";
  EXPECT_EQ(run->out, expected);
}

TEST_F(posix_processes_test, standard_input_is_the_null_device) {
  auto tool = script("stdin.exe", "cat; echo end");
  auto run = real_processes().run_captured({tool, {}, true});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->out, "end\n");
}

// A tool that fills standard error before it writes anything to standard output, then the other
// way round: reading the streams one after the other would stall it forever.
TEST_F(posix_processes_test, big_output_on_both_streams_does_not_stall) {
  auto tool = script("flood.exe",
                     "head -c 300000 /dev/zero | tr '\\0' e >&2\n"
                     "head -c 500000 /dev/zero | tr '\\0' o\n"
                     "head -c 200000 /dev/zero | tr '\\0' e >&2");
  auto run = real_processes().run_captured({tool, {}, true});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->out, std::string(500000, 'o'));
  EXPECT_EQ(run->err, std::string(500000, 'e'));
}

TEST_F(posix_processes_test, start_failures_carry_the_os_error_text) {
  auto missing = real_processes().run_captured({dir / "missing.exe", {}, true});
  EXPECT_EQ(missing, fail(os_error_text(ENOENT)));
  auto plain = dir / "not-executable.exe";
  std::ofstream(plain) << "#!/bin/sh\n";
  EXPECT_EQ(real_processes().run_inherited({plain, {}, false}), fail(os_error_text(EACCES)));
  EXPECT_EQ(real_processes().start_detached({plain, {}, false}), fail(os_error_text(EACCES)));
}

TEST_F(posix_processes_test, a_detached_start_returns_before_the_child_ends) {
  // The child waits until the test has seen the start: it blocks on a FIFO the test opens last.
  auto gate = dir / "gate";
  auto seen = dir / "seen";
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(seen.c_str(), 0600), 0);
  auto tool = script("detached.exe", "echo started > \"$1\"; cat \"$2\" > /dev/null");
  ASSERT_EQ(real_processes().start_detached({tool, {seen.string(), gate.string()}, false}), status{});
  std::ifstream started(seen);
  std::string word;
  started >> word;
  EXPECT_EQ(word, "started");
  std::ofstream(gate) << "go";
}

// A tool that never ends is ended at its limit (a hung "schtasks" must not hold the watchdog); one
// that ends in time gives its exit code.
TEST_F(posix_processes_test, a_run_past_its_time_limit_is_ended_and_fails) {
  auto hung = script("hung.exe", "exec sleep 30");
  const process_request request{hung, {}, true, std::chrono::milliseconds(200)};
  EXPECT_EQ(real_processes().run_inherited(request), fail(time_limit_text(request)));
  auto quick = script("quick.exe", "exit 3");
  EXPECT_EQ(real_processes().run_inherited({quick, {}, true, std::chrono::seconds(30)}), 3u);
}

TEST(os_error_text, system_message_then_the_code) {
  EXPECT_EQ(os_error_text(ENOENT), std::string(std::strerror(ENOENT)) + " (os error " + std::to_string(ENOENT) + ")");
  errno = EACCES;
  EXPECT_EQ(last_os_error_text(), os_error_text(EACCES));
}

}  // namespace
}  // namespace norvik::platform
