#include "install/target_user_setup.h"

#include <gtest/gtest.h>

#include "install/install_test_fixture.h"
#include "install/startup_task.h"
#include "install/target_user.h"

namespace norvik::install {
namespace {

using testing::install_fixture;
using testing::strings;
using op = platform::fake_files::op;

constexpr const char* sid = "S-1-5-21-1004336348-1177238915-682003330-1001";
const std::string run_key = std::string("HKU\\") + sid + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class configure : public install_fixture {
 protected:
  configure() { env.exe = "/opt/norvik & co/norvik-client.exe"; }

  static strings recorded_query() { return {"reg.exe", "query", "HKLM\\Software\\Norvik", "/v", "TargetUserSid"}; }
  // The first run asks for the recorded target user; here none is recorded.
  void nothing_recorded(platform::fake_processes& p) {
    p.push_exit(1, "", "ERROR: The system was unable to find the specified registry key or value.");
  }
  void nothing_recorded() { nothing_recorded(procs); }

  static std::vector<strings> all_runs() {
    return {
        recorded_query(),
        {"powershell.exe", "-NoLogo", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
         std::string(console_user_command)},
        {"reg.exe", "add", "HKLM\\Software\\Norvik", "/v", "TargetUserSid", "/t", "REG_SZ", "/d", sid, "/f"},
        {"reg.exe", "add", run_key, "/v", "Norvik", "/t", "REG_SZ", "/d", "\"/opt/norvik & co/norvik-client.exe\"",
         "/f"},
        {"icacls.exe", path_text(std::filesystem::path("/ProgramData") / "Norvik" / "state"), "/grant:r",
         std::string("*") + sid + ":(OI)(CI)RX"},
        {"schtasks.exe", "/Create", "/TN", "NorvikClient", "/XML",
         path_text(std::filesystem::path("/tmp") / "norvik-client-task-4242.xml"), "/F"},
    };
  }
};

TEST_F(configure, runs_every_tool_in_order_and_logs_the_target_user) {
  nothing_recorded();
  procs.push_exit(0, std::string(sid) + "\r\n");
  ASSERT_TRUE(configure_target_user(ctx).has_value());
  EXPECT_EQ(runs(), all_runs());
  for (const auto& call : procs.calls()) EXPECT_TRUE(call.request.hidden);
  EXPECT_TRUE(fs.has_directory("/ProgramData/Norvik/state"));
  // The marker lies beside the target user's writable "state" folder, not inside it.
  EXPECT_EQ(fs.get("/ProgramData/Norvik/enrolled"), std::optional<std::string>(sid));
  EXPECT_TRUE(is_enrolled(ctx));
  EXPECT_EQ(install_log(), log_line(std::string("Configured Norvik for target Windows user SID ") + sid + "."));
}

TEST_F(configure, an_invalid_console_sid_stops_before_anything_is_written) {
  nothing_recorded();
  procs.push_exit(0, "S-1-5-21-abc\r\n");
  EXPECT_EQ(configure_target_user(ctx), fail("Target Windows user SID is invalid."));
  EXPECT_EQ(runs().size(), 2u);
  EXPECT_EQ(install_log(), "");
}

TEST_F(configure, a_failing_step_ends_the_flow_and_earlier_steps_stay) {
  struct row {
    std::size_t failing_run;  // index into all_runs(); the tool exits 1
    std::string error;
  } rows[] = {
      {1, "PowerShell exited with exit code: 1: no explorer"},
      {2, "reg exited with exit code: 1: out err"},
      {3, "reg exited with exit code: 1: out err"},
      {4, "icacls exited with exit code: 1: out err"},
      {5, "schtasks exited with exit code: 1: out err"},
  };
  for (const auto& r : rows) {
    platform::fake_processes fresh;
    platform::system c{env, fs, fresh};
    nothing_recorded(fresh);
    if (r.failing_run == 1) {
      fresh.push_exit(1, "", "no explorer");
    } else {
      fresh.push_exit(0, sid);
      for (std::size_t i = 2; i < r.failing_run; ++i) fresh.push_exit(0);
      fresh.push_exit(1, "out\r\n", "err\r\n");
    }
    EXPECT_EQ(configure_target_user(c), fail(r.error));
    ASSERT_EQ(fresh.calls().size(), r.failing_run + 1) << r.error;
    auto expected = all_runs();
    for (std::size_t i = 0; i < fresh.calls().size(); ++i) {
      EXPECT_EQ(fresh.calls()[i].request.args, strings(expected[i].begin() + 1, expected[i].end()));
    }
    EXPECT_EQ(install_log(), "") << r.error;
  }
}

TEST_F(configure, an_uncreatable_state_folder_ends_the_flow_before_icacls) {
  fs.fail_on(op::create_directories, "/ProgramData/Norvik/state", "Access is denied. (os error 5)");
  nothing_recorded();
  procs.push_exit(0, sid);
  EXPECT_EQ(configure_target_user(ctx), fail("Access is denied. (os error 5)"));
  EXPECT_EQ(runs().size(), 4u);
  EXPECT_FALSE(is_enrolled(ctx));
}

TEST_F(configure, an_unwritable_marker_ends_the_flow_and_a_later_failure_keeps_it) {
  fs.fail_on(op::write, "/ProgramData/Norvik/enrolled", "Access is denied. (os error 5)");
  nothing_recorded();
  procs.push_exit(0, sid);
  EXPECT_EQ(configure_target_user(ctx), fail("Access is denied. (os error 5)"));
  EXPECT_EQ(runs().size(), 4u);

  platform::fake_files fresh_fs;
  platform::fake_processes fresh;
  platform::system c{env, fresh_fs, fresh};
  for (const char* tool : {"reg.exe", "schtasks.exe", "icacls.exe", "powershell.exe"}) {
    fresh_fs.put(std::filesystem::path("/opt/norvik") / tool, "");
  }
  nothing_recorded(fresh);
  fresh.push_exit(0, sid);
  fresh.push_exit(0);
  fresh.push_exit(0);
  fresh.push_exit(1, "", "icacls failed");
  EXPECT_FALSE(configure_target_user(c).has_value());
  EXPECT_TRUE(is_enrolled(c));
}

TEST_F(configure, a_failing_install_log_is_the_result_after_everything_is_done) {
  fs.fail_on(op::append, "/ProgramData/Norvik/logs/install.log", "Disk full. (os error 112)");
  nothing_recorded();
  procs.push_exit(0, sid);
  EXPECT_EQ(configure_target_user(ctx), fail("Disk full. (os error 112)"));
  EXPECT_EQ(runs(), all_runs());
}

// An upgrade run from a guardian's own account: the recorded child stays the target user; the user at
// this desktop is never asked for. A recorded value that is not a SID counts as none.
TEST_F(configure, a_recorded_target_user_is_kept_and_only_an_invalid_one_falls_back_to_the_desktop) {
  const std::string child = "S-1-5-21-1-2-3-1001";
  procs.push_exit(0, reg_query_output(child));
  ASSERT_TRUE(configure_target_user(ctx).has_value());
  auto all = runs();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0], recorded_query());
  EXPECT_EQ(all[1], (strings{"reg.exe", "add", "HKLM\\Software\\Norvik", "/v", "TargetUserSid", "/t", "REG_SZ", "/d",
                             child, "/f"}));
  EXPECT_EQ(all[2], (strings{"reg.exe", "query", "HKU\\" + child}));  // its hive, for the Run value
  for (const auto& run : all) EXPECT_NE(run[0], "powershell.exe");
  EXPECT_EQ(install_log(), log_line("Configured Norvik for target Windows user SID " + child + "."));

  platform::fake_processes fresh;
  platform::system c{env, fs, fresh};
  fresh.push_exit(0, reg_query_output("S-1-5-21-x"));
  fresh.push_exit(0, std::string(sid) + "\r\n");
  ASSERT_TRUE(configure_target_user(c).has_value());
  EXPECT_EQ(fresh.calls()[1].request.program.filename(), "powershell.exe");
}

TEST(named_target_user, takes_the_text_after_the_option) {
  EXPECT_EQ(named_target_user({"norvik-client.exe", "--configure-target-user", "--target-user=child"}), "child");
  EXPECT_EQ(named_target_user({"--target-user=Kim Min-jun", "--configure-target-user"}), "Kim Min-jun");
  EXPECT_EQ(named_target_user({"--configure-target-user", "--target-user="}), "");
  EXPECT_EQ(named_target_user({"--configure-target-user"}), std::nullopt);
  EXPECT_EQ(named_target_user({"--configure-target-user", "--target-user", "child"}), std::nullopt);
}

class configure_named : public install_fixture {
 protected:
  static strings account_run(const std::string& name) {
    return {"powershell.exe",   "-NoLogo", "-NoProfile", "-NonInteractive",
            "-ExecutionPolicy", "Bypass",  "-Command",   account_sid_command(name)};
  }
};

TEST_F(configure_named, resolves_the_named_account_and_writes_its_run_value_when_signed_in) {
  procs.push_exit(0, std::string(sid) + "\r\n");
  ASSERT_TRUE(configure_target_user(ctx, "child").has_value());
  auto all = runs();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0], account_run("child"));
  EXPECT_EQ(all[1][1], "add");
  EXPECT_EQ(all[2], (strings{"reg.exe", "query", std::string("HKU\\") + sid}));
  EXPECT_EQ(all[3][1], "add");
  EXPECT_EQ(all[3][2], run_key);
  EXPECT_EQ(all[4][0], "icacls.exe");
  EXPECT_EQ(all[5][0], "schtasks.exe");
  EXPECT_EQ(install_log(), log_line(std::string("Configured Norvik for target Windows user SID ") + sid + "."));
}

TEST_F(configure_named, an_account_that_is_not_signed_in_gets_everything_but_the_run_value) {
  procs.push_exit(0, sid);
  procs.push_exit(0);
  procs.push_exit(1, "", "ERROR: The system was unable to find the specified registry key or value.");
  ASSERT_TRUE(configure_target_user(ctx, "child").has_value());
  auto all = runs();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[3][0], "icacls.exe");
  EXPECT_EQ(all[4][0], "schtasks.exe");
  for (const auto& run : all) EXPECT_EQ(std::find(run.begin(), run.end(), run_key), run.end());
}

TEST_F(configure_named, an_unknown_or_empty_name_stops_before_anything_is_written) {
  procs.push_exit(1, "", "Some or all identity references could not be translated.");
  EXPECT_EQ(configure_target_user(ctx, "nosuchuser"),
            fail("PowerShell exited with exit code: 1: Some or all identity references could not be translated."));
  EXPECT_EQ(runs(), std::vector<strings>{account_run("nosuchuser")});

  platform::fake_processes fresh;
  platform::system c{env, fs, fresh};
  EXPECT_EQ(configure_target_user(c, ""), fail("Target Windows user name is empty."));
  EXPECT_TRUE(fresh.calls().empty());
  EXPECT_EQ(install_log(), "");
  EXPECT_FALSE(fs.has_directory("/ProgramData/Norvik/state"));
}

class remove_registration : public install_fixture {};

TEST_F(remove_registration, on_a_never_configured_pc_succeeds_and_touches_no_run_value) {
  procs.push_exit(1, "", "ERROR: The system was unable to find the specified registry key or value.");
  procs.push_exit(1, "", "ERROR: The system cannot find the file specified.");
  procs.push_exit(1, "", "ERROR: The system was unable to find the specified registry key or value.");
  ASSERT_TRUE(remove_target_user(ctx).has_value());
  EXPECT_EQ(runs(), (std::vector<strings>{
                        {"reg.exe", "query", "HKLM\\Software\\Norvik", "/v", "TargetUserSid"},
                        {"schtasks.exe", "/Delete", "/TN", "NorvikClient", "/F"},
                        {"reg.exe", "delete", "HKLM\\Software\\Norvik", "/f"},
                    }));
  EXPECT_EQ(install_log(), log_line("Removed Norvik target-user startup registration."));
}

TEST_F(remove_registration, removes_the_run_value_task_and_key_ignoring_their_failures) {
  procs.push_exit(0, reg_query_output(sid));
  procs.push_exit(1, "", "hive not loaded");
  procs.push_exit(1);
  procs.push_exit(1);
  fs.put("/ProgramData/Norvik/enrolled", sid);
  ASSERT_TRUE(remove_target_user(ctx).has_value());
  EXPECT_FALSE(is_enrolled(ctx));
  EXPECT_EQ(runs(), (std::vector<strings>{
                        {"reg.exe", "query", "HKLM\\Software\\Norvik", "/v", "TargetUserSid"},
                        {"reg.exe", "delete", run_key, "/v", "Norvik", "/f"},
                        {"schtasks.exe", "/Delete", "/TN", "NorvikClient", "/F"},
                        {"reg.exe", "delete", "HKLM\\Software\\Norvik", "/f"},
                    }));
}

TEST_F(remove_registration, an_invalid_stored_sid_fails_and_removes_nothing) {
  procs.push_exit(0, reg_query_output("S-1-5-21-x"));
  EXPECT_EQ(remove_target_user(ctx), fail("Target Windows user SID is invalid."));
  EXPECT_EQ(runs().size(), 1u);
  EXPECT_EQ(install_log(), "");
}

TEST_F(remove_registration, an_unreadable_value_fails_and_removes_nothing) {
  fs.remove("/opt/norvik/reg.exe");
  EXPECT_EQ(remove_target_user(ctx), fail("program not found"));
  EXPECT_TRUE(procs.calls().empty());
}

TEST_F(remove_registration, a_failing_install_log_is_ignored) {
  fs.fail_on(op::append, "/ProgramData/Norvik/logs/install.log", "Disk full. (os error 112)");
  procs.push_exit(1);
  EXPECT_TRUE(remove_target_user(ctx).has_value());
}

}  // namespace
}  // namespace norvik::install
