#include "install/target_user.h"

#include <gtest/gtest.h>

#include "install/install_test_fixture.h"

namespace norvik::install {
namespace {

using testing::install_fixture;
using testing::strings;

constexpr const char* stored_sid = "S-1-5-21-1004336348-1177238915-682003330-1001";

TEST(validate_sid, accepts_only_s_1_prefixed_digits_hyphens_and_capital_s) {
  struct row {
    const char* sid;
    bool valid;
  } rows[] = {
      {"S-1-", true},
      {"S-1-5-21-1-2-3-1001", true},
      {"S-1-5--21", true},
      {"S-1-S", true},
      {"S-1", false},
      {"s-1-5-21", false},
      {"S-1-5-21-x", false},
      {"S-1-5 21", false},
      {"S-1-5-21-\xC3\xA4", false},
      {"S-2-5", false},
      {"", false},
      {"REG_SZ", false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(validate_sid(r.sid).has_value(), r.valid) << r.sid;
    if (!r.valid) {
      EXPECT_EQ(validate_sid(r.sid), fail("Target Windows user SID is invalid."));
    }
  }
}

TEST(same_sid, compares_byte_lengths_and_ascii_letters_without_case) {
  EXPECT_TRUE(same_sid("S-1-5-21-1", "S-1-5-21-1"));
  EXPECT_TRUE(same_sid("S-1-5-21-1", "s-1-5-21-1"));
  EXPECT_FALSE(same_sid("S-1-5-21-1", "S-1-5-21-10"));
  EXPECT_FALSE(same_sid("S-1-5-21-10", "S-1-5-21-1"));
  EXPECT_FALSE(same_sid("S-1-5-21-2", "S-1-5-21-1"));
  // Only A to Z fold: a non-ASCII letter and its capital stay different.
  EXPECT_FALSE(same_sid("\xC3\xA4", "\xC3\x84"));
}

TEST(parse_target_user_sid, takes_the_last_piece_of_the_first_line_naming_the_value) {
  struct row {
    std::string output;
    std::string sid;
  } rows[] = {
      {"\r\nHKEY_LOCAL_MACHINE\\Software\\Norvik\r\n    TargetUserSid    REG_SZ    S-1-5-21-7\r\n\r\n", "S-1-5-21-7"},
      {"    TargetUserSid    REG_SZ    \r\n", "REG_SZ"},  // empty data
      {"    TargetUserSid    REG_SZ    S-1 S-1-5-9\n", "S-1-5-9"},
      {"TargetUserSid\tREG_SZ\xE3\x80\x80S-1-5-3\n    TargetUserSid    REG_SZ    S-1-5-4\n", "S-1-5-3"},
  };
  for (const auto& r : rows) EXPECT_EQ(parse_target_user_sid(r.output), r.sid) << r.output;
  EXPECT_EQ(parse_target_user_sid("\r\nHKEY_LOCAL_MACHINE\\Software\\Norvik\r\n    targetusersid    REG_SZ    S-1\r\n"),
            fail("Target Windows user SID registry value could not be parsed."));
}

TEST(console_user_command, is_one_line_of_the_expected_length) {
  EXPECT_EQ(console_user_command.size(), 434u);
  EXPECT_EQ(console_user_command.find('\n'), std::string_view::npos);
  EXPECT_TRUE(console_user_command.starts_with("$sessionId=(Get-Process -Id $PID).SessionId; "));
  EXPECT_TRUE(console_user_command.ends_with("[System.Security.Principal.SecurityIdentifier]).Value"));
}

TEST(account_sid_command, carries_any_name_unchanged_and_none_of_it_as_command_text) {
  for (const std::string& name :
       std::vector<std::string>{"child", "a", "ab", "Kim Min-jun", "\xEA\xB9\x80\xEB\xAF\xBC\xEC\xA4\x80",
                                "x'); Remove-Item C:\\ -Recurse; ('", "$(calc)\"`;", ""}) {
    const auto command = account_sid_command(name);
    EXPECT_EQ(account_of_sid_command(command), name) << name;
    if (name.size() > 2) {
      EXPECT_EQ(command.find(name), std::string::npos) << name;
    }
    // Only the base64 alphabet sits between the fixed head and tail.
    const auto open = command.find("('") + 2;
    const auto close = command.find("')");
    EXPECT_EQ(command.substr(open, close - open)
                  .find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
  }
  // Any other text is no account question.
  for (const std::string& other : {std::string(console_user_command), std::string(current_user_command),
                                   account_sid_command("child") + " ", account_sid_command("ab").replace(0, 1, "#")}) {
    EXPECT_EQ(account_of_sid_command(other), std::nullopt) << other;
  }
  auto bad_digits = account_sid_command("child");
  bad_digits[bad_digits.find("('") + 2] = '*';
  EXPECT_EQ(account_of_sid_command(bad_digits), std::nullopt);
}

class target_user_gate : public install_fixture {};

TEST_F(target_user_gate, reads_the_value_with_reg_query_hidden) {
  procs.push_exit(0, reg_query_output(stored_sid));
  auto read = read_target_user_sid(ctx);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, std::optional<std::string>(stored_sid));
  ASSERT_EQ(procs.calls().size(), 1u);
  EXPECT_TRUE(procs.calls()[0].request.hidden);
  EXPECT_EQ(runs()[0], (strings{"reg.exe", "query", "HKLM\\Software\\Norvik", "/v", "TargetUserSid"}));
}

TEST_F(target_user_gate, no_recorded_user_admits_everyone_without_asking_powershell) {
  procs.push_exit(1, "", "ERROR: The system was unable to find the specified registry key or value.");
  EXPECT_EQ(is_target_user(tool_identity_facts(ctx)), true);
  EXPECT_EQ(procs.calls().size(), 1u);
}

TEST_F(target_user_gate, compares_the_stored_sid_with_the_current_user) {
  struct row {
    std::string current;
    bool admitted;
  } rows[] = {
      {std::string(stored_sid) + "\r\n", true},
      {"s-1-5-21-1004336348-1177238915-682003330-1001", true},
      {"S-1-5-21-1004336348-1177238915-682003330-1002", false},
      {"S-1-5-21-1004336348-1177238915-682003330-10010", false},
      {"S-1-5-21-1004336348-1177238915-682003330-100", false},
  };
  for (const auto& r : rows) {
    platform::fake_processes fresh;
    platform::system c{env, fs, fresh};
    fresh.push_exit(0, reg_query_output(stored_sid));
    fresh.push_exit(0, r.current);
    EXPECT_EQ(is_target_user(tool_identity_facts(c)), r.admitted) << r.current;
    ASSERT_EQ(fresh.calls().size(), 2u);
    EXPECT_EQ(fresh.calls()[1].request.args,
              (strings{"-NoLogo", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
                       "[System.Security.Principal.WindowsIdentity]::GetCurrent().User.Value"}));
  }
}

TEST_F(target_user_gate, passes_on_every_error_text) {
  struct row {
    std::function<void(platform::fake_processes&)> script;
    std::string error;
    std::size_t runs;
  } rows[] = {
      {[](auto& p) { p.push_start_failure("Access is denied. (os error 5)"); }, "Access is denied. (os error 5)", 1},
      {[](auto& p) { p.push_exit(0, "\r\nHKEY_LOCAL_MACHINE\\Software\\Norvik\r\n\r\n"); },
       "Target Windows user SID registry value could not be parsed.", 1},
      {[](auto& p) { p.push_exit(0, reg_query_output("")); }, "Target Windows user SID is invalid.", 1},
      {[](auto& p) { p.push_exit(0, reg_query_output("s-1-5-21-1")); }, "Target Windows user SID is invalid.", 1},
      {[](auto& p) {
         p.push_exit(0, reg_query_output(stored_sid));
         p.push_exit(0, " \r\n");
       },
       "PowerShell returned an empty value.", 2},
      {[](auto& p) {
         p.push_exit(0, reg_query_output(stored_sid));
         p.push_exit(1, "", "boom\r\n");
       },
       "PowerShell exited with exit code: 1: boom", 2},
  };
  for (const auto& r : rows) {
    platform::fake_processes fresh;
    platform::system c{env, fs, fresh};
    r.script(fresh);
    EXPECT_EQ(is_target_user(tool_identity_facts(c)), fail(r.error));
    EXPECT_EQ(fresh.calls().size(), r.runs) << r.error;
  }
}

TEST_F(target_user_gate, powershell_missing_is_the_start_failure_text) {
  fs.remove("/opt/norvik/powershell.exe");
  procs.push_exit(0, reg_query_output(stored_sid));
  EXPECT_EQ(is_target_user(tool_identity_facts(ctx)), fail("program not found"));
}

TEST_F(target_user_gate, console_user_comes_from_the_long_powershell_command) {
  procs.push_exit(2, "", "");
  EXPECT_EQ(resolve_console_user_sid(ctx), fail("PowerShell exited with exit code: 2: "));
  ASSERT_EQ(procs.calls().size(), 1u);
  EXPECT_EQ(procs.calls()[0].request.args.size(), 7u);
  EXPECT_EQ(procs.calls()[0].request.args[6], console_user_command);
}

}  // namespace
}  // namespace norvik::install
