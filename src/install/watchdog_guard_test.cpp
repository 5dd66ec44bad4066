#include "install/watchdog_guard.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/core/service_events.h"
#include "install/fake_watchdog_os.h"
#include "install/install_test_fixture.h"

namespace norvik::install {
namespace {

using testing::fake_watchdog_os;
using testing::install_fixture;
using namespace std::chrono_literals;

const std::string target = "S-1-5-21-1-2-3-1001";
const std::filesystem::path client_exe = "/opt/norvik/norvik-client.exe";
constexpr std::uint32_t own_pid = 4100;
const platform::running_process watchdog_process{own_pid, 0, client_exe};
const platform::running_process client_process{4200, 1, client_exe};
const platform::running_process look_alike{4300, 1, "/Users/child/norvik-client.exe"};

class guard_test : public install_fixture {
 protected:
  guard_test() {
    env.pid = own_pid;
    // Made by the service before the guard starts, as the liveness channel opens.
    (void)fs.create_directories("/ProgramData/Norvik/service");
    procs.push_exit(0, reg_query_output(target));  // the start's "reg query"
  }
  watchdog_guard& started() {
    guard.start();
    return guard;
  }
  std::vector<host::service_event> events() {
    auto read = host::read_service_events(ctx);
    EXPECT_TRUE(read);
    return read.value_or(std::vector<host::service_event>{});
  }

  fake_watchdog_os fake;
  watchdog_guard guard{ctx, fake.os, client_exe, 5s};
};

TEST_F(guard_test, the_target_user_is_read_from_the_system_folders_reg) {
  started();
  ASSERT_EQ(procs.calls().size(), 1u);
  EXPECT_EQ(procs.calls()[0].request.program, std::filesystem::path("/Windows/System32") / "reg.exe");
}

TEST_F(guard_test, clients_and_the_service_are_hardened_and_the_cycle_shortens_while_one_stays_open) {
  struct row {
    const char* name;
    std::vector<platform::running_process> running;
    std::function<void(testing::fake_hardener&)> setup;
    std::vector<std::uint32_t> hardened;
    std::chrono::milliseconds period;
  } rows[] = {
      {"client and service", {watchdog_process, client_process}, [](auto&) {}, {own_pid, 4200}, 5s},
      {"a look-alike is left alone", {watchdog_process, client_process, look_alike}, [](auto&) {}, {own_pid, 4200}, 5s},
      {"no client yet: one is being started", {watchdog_process}, [](auto&) {}, {own_pid}, 2s},
      {"hardening refused",
       {watchdog_process, client_process},
       [](auto& h) { h.failure = "Access is denied. (os error 5)"; },
       {own_pid, 4200},
       2s},
      {"not supported by the system",
       {watchdog_process, client_process},
       [](auto& h) { h.is_supported = false; },
       {},
       5s},
  };
  for (const auto& r : rows) {
    fake_watchdog_os os;
    r.setup(os.hardener);
    procs = platform::fake_processes{};
    procs.push_exit(0, reg_query_output(target));
    procs.running = r.running;
    watchdog_guard g{ctx, os.os, client_exe, 5s};
    g.start();
    EXPECT_EQ(g.after_cycle(), r.period) << r.name;
    EXPECT_EQ(os.hardener.hardened, r.hardened) << r.name;
  }
}

TEST_F(guard_test, a_protection_that_does_not_hold_after_hardening_counts_as_open) {
  // The OS accepted the call but the object still reads back open (another program put it back).
  class ignoring_hardener final : public process_hardener {
   public:
    bool supported() const override { return true; }
    status harden(std::uint32_t, std::string_view) override { return {}; }
    result<process_protection> protection(std::uint32_t) override {
      return process_protection{target, {{target, 0x1FFFFF, true}}, false};
    }
  } ignoring;
  watchdog_os os{ignoring, fake.sessions, fake.boot};
  procs.running = {watchdog_process, client_process};
  watchdog_guard g{ctx, os, client_exe, 5s};
  g.start();
  EXPECT_EQ(g.after_cycle(), 2s);
  EXPECT_EQ(g.after_cycle(), 2s);
  EXPECT_EQ(install_log().find("Could not harden client process 4200: the access control did not hold"),
            install_log().rfind("Could not harden client process 4200"))
      << "logged once while it stays: " << install_log();
}

TEST_F(guard_test, without_a_recorded_target_user_nothing_is_hardened) {
  procs = platform::fake_processes{};
  procs.push_exit(1, "", "ERROR: The system was unable to find the specified registry key or value.");
  procs.running = {watchdog_process, client_process};
  EXPECT_EQ(started().after_cycle(), 5s);
  EXPECT_TRUE(fake.hardener.hardened.empty());
  EXPECT_NE(install_log().find("No target user is recorded"), std::string::npos);
}

TEST(hardened_protection, only_system_and_administrators_get_more_than_the_two_rights) {
  const std::uint32_t all = 0x1FFFFF, two = target_user_process_rights;
  const access_entry sy{"S-1-5-18", all, true}, ba{"S-1-5-32-544", all, true}, user{target, two, true};
  struct row {
    const char* name;
    process_protection p;
    bool hardened;
  } rows[] = {
      {"as the service sets it", {"S-1-5-18", {sy, ba, user}, true}, true},
      {"a deny entry only takes away", {"S-1-5-18", {{target, all, false}, sy, ba, user}, true}, true},
      {"the user owns it (owners may re-permission)", {target, {sy, ba, user}, true}, false},
      {"the user may end it", {"S-1-5-18", {sy, ba, {target, two | 0x0001, true}}, true}, false},
      {"the user may suspend it", {"S-1-5-18", {sy, ba, {target, two | 0x0800, true}}, true}, false},
      {"Everyone may do anything", {"S-1-5-18", {sy, ba, user, {"S-1-1-0", all, true}}, true}, false},
      {"Users may write its memory", {"S-1-5-18", {sy, ba, user, {"S-1-5-32-545", 0x0020, true}}, true}, false},
      {"an entry of an unknown kind", {"S-1-5-18", {sy, ba, user, {"?", 0xFFFFFFFF, true}}, true}, false},
      {"no entry for the user", {"S-1-5-18", {sy, ba}, true}, false},
      {"the SID in lower case", {"s-1-5-18", {sy, ba, {"s-1-5-21-1-2-3-1001", two, true}}, true}, true},
  };
  for (const auto& r : rows) EXPECT_EQ(is_hardened(r.p, target), r.hardened) << r.name;
}

TEST_F(guard_test, only_a_listed_session_list_without_the_target_user_means_signed_out) {
  const signed_in_account child{1, target, "PC\\child", true, false};
  const signed_in_account sibling{2, "S-1-5-21-1-2-3-1002", "PC\\sibling", false, false};
  struct row {
    const char* name;
    std::optional<std::string> failure;
    std::vector<signed_in_account> users;
    bool signed_in;
  } rows[] = {
      {"the target user has a session", {}, {sibling, child}, true},
      {"only another account", {}, {sibling}, false},
      {"no user listed (Wine)", {}, {}, true},
      {"the list failed", "The RPC server is unavailable. (os error 1722)", {sibling}, true},
  };
  started();
  for (const auto& r : rows) {
    fake.sessions.failure = r.failure;
    fake.sessions.users = r.users;
    EXPECT_EQ(guard.target_signed_in(), r.signed_in) << r.name;
  }
}

TEST_F(guard_test, another_standard_account_at_the_console_is_reported_once_per_sign_in) {
  const signed_in_account child{1, target, "PC\\child", true, false};
  const signed_in_account sibling{2, "S-1-5-21-1-2-3-1002", "PC\\sibling", true, false};
  const signed_in_account parent{3, "S-1-5-21-1-2-3-500", "PC\\parent", true, true};
  const signed_in_account guest{4, "S-1-5-21-1-2-3-501", "PC\\Guest", true, false};
  started();
  const std::uint64_t t = env.now;
  struct step {
    std::vector<signed_in_account> users;
  } steps[] = {
      {{child}},    // the target user: governed, not reported
      {{sibling}},  // reported
      {{sibling}},  // the same sign-in: not again
      {{{child.session, child.sid, child.account, false, false}, {sibling}}},  // still the same
      {{parent}},                                                              // an administrator: a guardian
      {{guest}},                                                               // reported
      {{}},                                                                    // nobody at the console
      {{sibling}},                                                             // a new sign-in: reported again
  };
  for (auto& s : steps) {
    fake.sessions.users = s.users;
    (void)guard.after_cycle();
    ++env.now;
  }
  const std::vector<host::service_event> expected = {
      {"OTHER_ACCOUNT_SIGNED_IN", t + 1, "PC\\sibling"},
      {"OTHER_ACCOUNT_SIGNED_IN", t + 5, "PC\\Guest"},
      {"OTHER_ACCOUNT_SIGNED_IN", t + 7, "PC\\sibling"},
  };
  EXPECT_EQ(events(), expected);
}

TEST_F(guard_test, a_safe_boot_is_queued_for_the_next_client_start) {
  fake.boot.safe = true;
  started();
  EXPECT_EQ(events(), (std::vector<host::service_event>{{"SAFE_BOOT", env.now, ""}}));
}

TEST_F(guard_test, a_normal_boot_queues_nothing) {
  started();
  EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace norvik::install
