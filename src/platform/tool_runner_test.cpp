#include "platform/tool_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/fake_environment.h"
#include "platform/fake_files.h"
#include "platform/fake_processes.h"

namespace norvik::platform {
namespace {

using platform::fake_processes;
using mode = fake_processes::mode;
using strings = std::vector<std::string>;

class tool_runner_test : public ::testing::Test {
 protected:
  tool_runner_test() {
    env.search_dirs = {"/opt/norvik", "/win/system32", "/win", "/usr/bin"};
    fs.put("/win/system32/reg.exe", "");
    fs.put("/win/system32/schtasks.exe", "");
    fs.put("/win/system32/shutdown.exe", "");
    fs.put("/usr/bin/powershell.exe", "");
  }

  const platform::process_request& only_request(mode expected) {
    EXPECT_EQ(procs.calls().size(), 1u);
    EXPECT_EQ(procs.calls().at(0).how, expected);
    return procs.calls().at(0).request;
  }

  platform::fake_environment env;
  platform::fake_files fs;
  fake_processes procs;
  platform::system ctx{env, fs, procs};
};

TEST_F(tool_runner_test, first_folder_holding_the_program_wins) {
  fs.put("/win/reg.exe", "");
  fs.put("/opt/norvik/reg.exe", "");
  EXPECT_EQ(find_program(ctx, "reg"), std::filesystem::path("/opt/norvik/reg.exe"));
  EXPECT_EQ(find_program(ctx, "schtasks"), std::filesystem::path("/win/system32/schtasks.exe"));
}

TEST_F(tool_runner_test, exe_is_appended_only_to_names_without_extension) {
  EXPECT_EQ(find_program(ctx, "powershell.exe"), std::filesystem::path("/usr/bin/powershell.exe"));
  fs.put("/usr/bin/powershell", "");
  fs.put("/usr/bin/tool.cmd", "");
  EXPECT_EQ(find_program(ctx, "powershell"), std::filesystem::path("/usr/bin/powershell.exe"));
  EXPECT_EQ(find_program(ctx, "tool.cmd"), std::filesystem::path("/usr/bin/tool.cmd"));
}

TEST_F(tool_runner_test, missing_program_is_not_found_and_nothing_starts) {
  EXPECT_EQ(find_program(ctx, "icacls"), fail("program not found"));
  EXPECT_EQ(run_tool(ctx, "icacls", {"x"}), fail("program not found"));
  EXPECT_EQ(run_and_wait(ctx, "icacls", {}), fail("program not found"));
  EXPECT_EQ(start_tool_detached(ctx, "icacls", {}), fail("program not found"));
  env.search_dirs = {"/opt/norvik"};
  EXPECT_EQ(run_powershell(ctx, "whoami"), fail("program not found"));
  EXPECT_TRUE(procs.calls().empty());
}

TEST_F(tool_runner_test, relative_search_entries_never_stand_for_the_current_folder) {
  fs.put("relative/tasklist.exe", "");
  fs.put("tasklist.exe", "");
  env.search_dirs = {"", ".", "relative", "/win"};
  EXPECT_EQ(find_program(ctx, "tasklist"), fail("program not found"));
  fs.put("/win/tasklist.exe", "");
  EXPECT_EQ(find_program(ctx, "tasklist"), std::filesystem::path("/win/tasklist.exe"));
}

TEST_F(tool_runner_test, run_tool_starts_hidden_with_capture_and_each_argument_apart) {
  const strings args = {"add", "HKLM\\Software\\Norvik", "/v", "Target User Sid", "", "a\"b\\"};
  ASSERT_TRUE(run_tool(ctx, "reg", args));
  const auto& request = only_request(mode::captured);
  EXPECT_EQ(request.program, std::filesystem::path("/win/system32/reg.exe"));
  EXPECT_EQ(request.args, args);
  EXPECT_TRUE(request.hidden);
}

// No waited run may block its caller for ever; a run nobody waits for needs no limit.
TEST_F(tool_runner_test, every_waited_run_carries_the_time_limit) {
  ASSERT_TRUE(run_tool(ctx, "reg", {}));
  procs.push_exit(0, "S-1-5-21-1");
  ASSERT_TRUE(run_powershell(ctx, "x"));
  ASSERT_TRUE(run_and_wait(ctx, "schtasks", {}));
  ASSERT_TRUE(run_captured_tool(ctx, "reg", {}, true));
  ASSERT_TRUE(run_captured_tool(ctx, "reg", {}, true, std::chrono::milliseconds(1500)));
  ASSERT_TRUE(start_tool_detached(ctx, "shutdown", {"/l"}));
  ASSERT_EQ(procs.calls().size(), 6u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(procs.calls()[i].request.time_limit, tool_time_limit) << i;
  EXPECT_EQ(procs.calls()[4].request.time_limit, std::chrono::milliseconds(1500));
  EXPECT_EQ(procs.calls()[5].request.time_limit, std::chrono::milliseconds(0));
  EXPECT_GE(tool_time_limit, std::chrono::seconds(30));
}

TEST_F(tool_runner_test, a_stopped_run_is_reported_as_the_processes_layer_words_it) {
  const std::string stopped = "reg.exe did not end within 60 s and was stopped";
  EXPECT_EQ(time_limit_text({"/win/system32/reg.exe", {}, true, tool_time_limit}), stopped);
  procs.push_start_failure(stopped);
  EXPECT_EQ(run_tool(ctx, "reg", {}), fail(stopped));
}

TEST_F(tool_runner_test, run_tool_succeeds_on_zero_and_discards_the_output) {
  procs.push_exit(0, "done\r\n", "warning\r\n");
  EXPECT_EQ(run_tool(ctx, "schtasks", {"/Create"}), status{});
}

TEST_F(tool_runner_test, run_tool_failure_texts) {
  struct row {
    std::uint32_t code;
    std::string out, err, expected;
  };
  const std::vector<row> rows = {
      {1, "", "", "reg exited with exit code: 1:  "},
      {5, "  out text\r\n", "\r\nerr text\n", "reg exited with exit code: 5: out text err text"},
      {0x80070005u, "", "denied\r\n", "reg exited with exit code: 0x80070005:  denied"},
      {2, "line one\r\nline two\r\n", "", "reg exited with exit code: 2: line one\r\nline two "},
  };
  for (const auto& r : rows) {
    procs.push_exit(r.code, r.out, r.err);
    EXPECT_EQ(run_tool(ctx, "reg", {"query"}), fail(r.expected)) << r.code;
  }
}

TEST_F(tool_runner_test, run_tool_names_the_program_as_the_caller_gave_it) {
  procs.push_exit(3);
  EXPECT_EQ(run_tool(ctx, "powershell.exe", {}), fail("powershell.exe exited with exit code: 3:  "));
}

TEST_F(tool_runner_test, start_failure_text_is_passed_on_without_a_prefix) {
  const std::string denied = "Access is denied. (os error 5)";
  procs.push_start_failure(denied);
  EXPECT_EQ(run_tool(ctx, "reg", {}), fail(denied));
  procs.push_start_failure(denied);
  EXPECT_EQ(run_powershell(ctx, "x"), fail(denied));
  procs.push_start_failure(denied);
  EXPECT_EQ(run_and_wait(ctx, "reg", {}), fail(denied));
  procs.push_start_failure(denied);
  EXPECT_EQ(start_tool_detached(ctx, "shutdown", {"/l"}), fail(denied));
}

TEST_F(tool_runner_test, run_powershell_passes_the_seven_arguments_in_order) {
  const std::string command = "(New-Object System.Security.Principal.NTAccount(\"PC\\kid one\")).Value";
  procs.push_exit(0, "S-1-5-21-1\r\n");
  EXPECT_EQ(run_powershell(ctx, command), "S-1-5-21-1");
  const auto& request = only_request(mode::captured);
  EXPECT_EQ(request.program, std::filesystem::path("/usr/bin/powershell.exe"));
  EXPECT_EQ(request.args,
            (strings{"-NoLogo", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", command}));
  EXPECT_TRUE(request.hidden);
}

TEST_F(tool_runner_test, run_powershell_outcomes) {
  struct row {
    std::uint32_t code;
    std::string out, err;
    result<std::string> expected;
  };
  const std::vector<row> rows = {
      {0, " \r\n \t\r\n", "", fail("PowerShell returned an empty value.")},
      {0, "", "noise", fail("PowerShell returned an empty value.")},
      {2, "printed anyway\r\n", "", fail("PowerShell exited with exit code: 2: ")},
      {1, "out", "  Cannot find user.\r\n", fail("PowerShell exited with exit code: 1: Cannot find user.")},
      {0xFFFFFFFFu, "", "", fail("PowerShell exited with exit code: 0xffffffff: ")},
      {0,
       "\xEF\xBB\xBF"
       "DESKTOP\\kid\r\n",
       "",
       std::string("\xEF\xBB\xBF"
                   "DESKTOP\\kid")},
      {0, "  two  words \n", "ignored", std::string("two  words")},
  };
  for (const auto& r : rows) {
    procs.push_exit(r.code, r.out, r.err);
    EXPECT_EQ(run_powershell(ctx, "cmd"), r.expected) << r.out;
  }
}

// The client is a windowed program: a console tool it starts without CREATE_NO_WINDOW would open a
// console window on the child's desktop.
TEST_F(tool_runner_test, run_and_wait_inherits_the_streams_without_a_console_window_and_returns_any_exit_code) {
  procs.push_exit(0x8007000Eu, "ignored");
  EXPECT_EQ(run_and_wait(ctx, "reg", {"add", "HKCU\\x"}), 0x8007000Eu);
  const auto& request = only_request(mode::inherited);
  EXPECT_EQ(request.program, std::filesystem::path("/win/system32/reg.exe"));
  EXPECT_EQ(request.args, (strings{"add", "HKCU\\x"}));
  EXPECT_TRUE(request.hidden);
}

TEST_F(tool_runner_test, start_tool_detached_starts_without_a_console_window) {
  EXPECT_EQ(start_tool_detached(ctx, "shutdown", {"/s", "/t", "0"}), status{});
  const auto& request = only_request(mode::detached);
  EXPECT_EQ(request.program, std::filesystem::path("/win/system32/shutdown.exe"));
  EXPECT_EQ(request.args, (strings{"/s", "/t", "0"}));
  EXPECT_TRUE(request.hidden);
}

TEST_F(tool_runner_test, run_captured_tool_returns_the_raw_run) {
  procs.push_exit(7, " raw\r\n", "\xFF");
  auto run = run_captured_tool(ctx, "tasklist", {"/FO", "CSV"}, false);
  EXPECT_EQ(run, fail("program not found"));
  fs.put("/win/tasklist.exe", "");
  run = run_captured_tool(ctx, "tasklist", {"/FO", "CSV"}, false);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->exit_code, 7u);
  EXPECT_EQ(run->out, " raw\r\n");
  EXPECT_EQ(run->err, "\xFF");
  EXPECT_FALSE(only_request(mode::captured).hidden);
}

TEST(exit_status_text, decimal_below_the_high_bit_and_eight_hex_digits_above) {
  const std::vector<std::pair<std::uint32_t, std::string>> rows = {
      {0, "exit code: 0"},
      {1, "exit code: 1"},
      {259, "exit code: 259"},
      {0x7FFFFFFFu, "exit code: 2147483647"},
      {0x80000000u, "exit code: 0x80000000"},
      {0xC0000005u, "exit code: 0xc0000005"},
      {0xFFFFFFFFu, "exit code: 0xffffffff"},
  };
  for (const auto& [code, text] : rows) EXPECT_EQ(exit_status_text(code), text) << code;
}

TEST(captured_text, decodes_with_replacement_and_trims_unicode_white_space) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  a  b \r\n", "a  b"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},              // NO-BREAK SPACE, IDEOGRAPHIC SPACE
      {"\xC2\x85x\xE2\x80\xA8\xE2\x80\xA9", "x"},  // NEXT LINE, LINE and PARAGRAPH SEPARATOR
      {"\xE1\x9A\x80x\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\x9F", "x"},
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // ZERO WIDTH SPACE is not White_Space
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},                          // nor is the byte-order mark
      {"\xEC\x82\xAC\xEC\x9A\xA9\xEC\x9E\x90", "\xEC\x82\xAC\xEC\x9A\xA9\xEC\x9E\x90"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"caf\xE9", "caf" + fffd},                        // a console code page byte
      {"\xFF x \xFE", fffd + " x " + fffd},             // replacements are not white space
      {"\xC0\xAF", fffd + fffd},                        // overlong form
      {"a\xE2\x82", "a" + fffd},                        // truncated at the end: one replacement
      {"\xE2\x82z", fffd + "z"},                        // truncated before a valid byte
      {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xF0\x9F\x98", fffd},
      {"\x80\x80", fffd + fffd},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {" \xC2", fffd},
  };
  for (const auto& [raw, text] : rows) EXPECT_EQ(captured_text(raw), text) << raw;
}

TEST(xml_escape, replaces_the_five_characters_and_nothing_else) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"<&", "&lt;&amp;"},
      {"&lt;", "&amp;lt;"},
      {"plain text \t\x01 \xEC\x82\xAC", "plain text \t\x01 \xEC\x82\xAC"},
      {"a>b\"c'd", "a&gt;b&quot;c&apos;d"},
      {"&&", "&amp;&amp;"},
      {"", ""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(xml_escape(in), out) << in;
}

}  // namespace
}  // namespace norvik::platform
