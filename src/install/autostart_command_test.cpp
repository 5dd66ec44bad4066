#include "install/autostart_command.h"

#include <gtest/gtest.h>

#include "install/install_test_fixture.h"

namespace norvik::install {
namespace {

using testing::install_fixture;
using testing::mode;
using testing::strings;

constexpr const char* target = "S-1-5-21-1-2-3-1001";
const strings reg_add = {"add", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                         "/v",  "Norvik",
                         "/t",  "REG_SZ",
                         "/d",  "\"/opt/norvik/norvik-client.exe\"",
                         "/f"};

class autostart : public install_fixture {};

TEST_F(autostart, the_target_user_gets_the_run_value_through_a_reg_without_a_console_window) {
  procs.push_exit(0, reg_query_output(target));
  procs.push_exit(0, target);
  procs.push_exit(0);
  ASSERT_TRUE(ensure_windows_autostart(ctx, tool_identity_facts(ctx)).has_value());
  ASSERT_EQ(procs.calls().size(), 3u);
  const auto& add = procs.calls()[2];
  EXPECT_EQ(add.how, mode::inherited);
  EXPECT_TRUE(add.request.hidden) << "a console window would open on the child's desktop";
  EXPECT_EQ(add.request.program, std::filesystem::path("/opt/norvik/reg.exe"));
  EXPECT_EQ(add.request.args, reg_add);
}

TEST_F(autostart, without_a_target_user_anyone_gets_the_run_value) {
  procs.push_exit(1);
  procs.push_exit(0);
  ASSERT_TRUE(ensure_windows_autostart(ctx, tool_identity_facts(ctx)).has_value());
  ASSERT_EQ(procs.calls().size(), 2u);
  EXPECT_EQ(procs.calls()[1].request.args, reg_add);
}

TEST_F(autostart, another_user_is_refused_and_nothing_is_written) {
  procs.push_exit(0, reg_query_output(target));
  procs.push_exit(0, "S-1-5-21-1-2-3-1002");
  EXPECT_EQ(ensure_windows_autostart(ctx, tool_identity_facts(ctx)),
            fail("Norvik autostart is restricted to the Windows user selected during installation."));
  EXPECT_EQ(procs.calls().size(), 2u);
}

TEST_F(autostart, a_gate_error_is_passed_on_unchanged) {
  procs.push_exit(0, reg_query_output("bogus"));
  EXPECT_EQ(ensure_windows_autostart(ctx, tool_identity_facts(ctx)), fail("Target Windows user SID is invalid."));
  EXPECT_EQ(procs.calls().size(), 1u);
}

TEST_F(autostart, a_failing_reg_reports_only_its_exit_status) {
  struct row {
    std::uint32_t code;
    std::string error;
  } rows[] = {
      {1, "Failed to register HKCU Run key: exit code: 1"},
      {0xC0000005u, "Failed to register HKCU Run key: exit code: 0xc0000005"},
  };
  for (const auto& r : rows) {
    platform::fake_processes fresh;
    platform::system c{env, fs, fresh};
    fresh.push_exit(1);
    fresh.push_exit(r.code, "tool output", "tool error");
    EXPECT_EQ(ensure_windows_autostart(c, tool_identity_facts(c)), fail(r.error));
  }
}

TEST_F(autostart, a_reg_that_cannot_start_gives_the_start_failure_text) {
  procs.push_exit(1);
  procs.push_start_failure("Access is denied. (os error 5)");
  EXPECT_EQ(ensure_windows_autostart(ctx, tool_identity_facts(ctx)), fail("Access is denied. (os error 5)"));
}

// Without its own path the command would write an empty Run value; it reports the system's text.
TEST_F(autostart, an_unknown_executable_path_gives_the_systems_text_and_writes_nothing) {
  procs.push_exit(1);
  env.exe = fail("The specified module could not be found. (os error 126)");
  EXPECT_EQ(ensure_windows_autostart(ctx, tool_identity_facts(ctx)),
            fail("The specified module could not be found. (os error 126)"));
  EXPECT_EQ(procs.calls().size(), 1u) << "only the target-user query ran";
}

}  // namespace
}  // namespace norvik::install

namespace norvik::install {
namespace {

TEST_F(autostart, the_host_command_answers_null_or_the_error_text) {
  host::command_table table;
  register_install_commands(table, ctx, tool_identity_facts(ctx));
  host::call_context call;
  procs.push_exit(1);
  procs.push_exit(0);
  auto done = table.dispatch("ensure_windows_autostart", json::object(), call);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(*done, json(nullptr));

  procs.push_exit(0, reg_query_output(target));
  procs.push_exit(0, "S-1-5-21-1-2-3-1002");
  auto refused = table.dispatch("ensure_windows_autostart", json::object(), call);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, fail("Norvik autostart is restricted to the Windows user selected during installation."));
}

TEST_F(autostart, the_enrolment_state_follows_the_marker_in_the_machine_data_folder) {
  host::command_table table;
  register_install_commands(table, ctx);
  host::call_context call;
  auto before = table.dispatch("get_enrolment_state", json::object(), call);
  ASSERT_TRUE(before.has_value() && before->has_value());
  EXPECT_EQ(**before, json::parse(R"({"enrolled":false})"));
  // A marker in the target user's writable state folder does not count.
  fs.put("/ProgramData/Norvik/state/enrolled", "");
  EXPECT_EQ(**table.dispatch("get_enrolment_state", json::object(), call), json::parse(R"({"enrolled":false})"));
  fs.put("/ProgramData/Norvik/enrolled", "S-1-5-21-1-2-3-1001");
  EXPECT_EQ(**table.dispatch("get_enrolment_state", json::object(), call), json::parse(R"({"enrolled":true})"));
  EXPECT_TRUE(procs.calls().empty());
}

}  // namespace
}  // namespace norvik::install
