#include "install/watchdog.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "install/fake_watchdog_os.h"
#include "install/install_test_fixture.h"
#include "install/run_record.h"
#include "platform/fake_service_control.h"

namespace norvik::install {
namespace {

using testing::install_fixture;
using testing::mode;
using testing::strings;

const std::filesystem::path pause_file = "/ProgramData/Norvik/service/watchdog_pause_until.txt";
const strings schtasks_args = {"/Run", "/TN", "NorvikClient"};
const std::filesystem::path client_exe = "/opt/norvik/norvik-client.exe";
constexpr std::uint32_t own_pid = 4100;
const platform::running_process watchdog_process{own_pid, 0, client_exe};
const platform::running_process client_process{4200, 1, client_exe};
using processes = std::vector<platform::running_process>;

TEST(pause_until, accepts_white_space_and_one_plus_and_rejects_the_rest) {
  struct row {
    std::string text;
    std::optional<std::uint64_t> value;
  } rows[] = {
      {"1700000001", 1700000001},
      {"\n1700000001\n", 1700000001},
      {"\xE3\x80\x80\t 42\xC2\xA0", 42},
      {"+17", 17},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"100000000000000000000", std::nullopt},  // 21 digits
      {"-17", std::nullopt},
      {"++17", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"17.5", std::nullopt},
      {"1 7", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(parse_pause_until(r.text), r.value) << r.text;
}

// One cycle's world: the pause file and the clock, then the process list and what schtasks does.
struct cycle {
  std::optional<std::string> pause;
  std::uint64_t now;
  enum { listed, unlistable, skipped } listing;
  processes running;  // when listed
};

class watchdog_cycle : public install_fixture {
 protected:
  watchdog_cycle() { env.pid = own_pid; }
  // Runs the cycles in order with one state, as the service loop does.
  void run(const std::vector<cycle>& cycles) {
    for (const auto& c : cycles) {
      if (c.pause)
        fs.put(pause_file, *c.pause);
      else
        fs.remove(pause_file);
      env.now = c.now;
      procs.running = c.running;
      procs.listing_failure.reset();
      if (c.listing == cycle::unlistable) procs.listing_failure = "Access is denied. (os error 5)";
      run_guarded_check_cycle(ctx, state, client_exe);
    }
  }
  int restarts() const {
    int n = 0;
    for (const auto& call : procs.calls()) {
      if (call.request.program.filename() == "schtasks.exe") {
        EXPECT_EQ(call.how, mode::inherited);
        EXPECT_EQ(call.request.args, schtasks_args);
        ++n;
      }
    }
    return n;
  }
  int count_lines(const std::string& text) const {
    auto log = install_log();
    const std::string line = "[watchdog] " + text + "\n";
    int n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }
  int outage_lines() const { return count_lines("Norvik client is not running; requesting restart."); }

  watchdog_state state;
};

TEST_F(watchdog_cycle, pause_and_listing_decide_between_no_check_and_restart) {
  const std::uint64_t t = 1'700'000'000;
  const processes both{watchdog_process, client_process};
  struct row {
    const char* name;
    cycle c;
    int listings, restarts;
  } rows[] = {
      {"pause one second ahead, line feeds around", {"\n" + std::to_string(t + 1) + "\n", t, cycle::skipped, {}}, 0, 0},
      {"pause ends at its second", {std::to_string(t), t, cycle::listed, {}}, 1, 1},
      {"plus sign accepted", {"+" + std::to_string(t + 60), t, cycle::skipped, {}}, 0, 0},
      {"a full approved pause plus the minute of slack", {std::to_string(t + 660), t, cycle::skipped, {}}, 0, 0},
      {"minus sign ignored", {"-" + std::to_string(t + 60), t, cycle::listed, {}}, 1, 1},
      {"fraction ignored", {std::to_string(t + 60) + ".5", t, cycle::listed, {}}, 1, 1},
      {"21 digits ignored", {"100000000000000000000", t, cycle::listed, {}}, 1, 1},
      {"no pause file, no client", {std::nullopt, t, cycle::listed, {}}, 1, 1},
      {"only the watchdog itself", {std::nullopt, t, cycle::listed, {watchdog_process}}, 1, 1},
      {"watchdog and client", {std::nullopt, t, cycle::listed, both}, 1, 0},
      {"the client alone, any session", {std::nullopt, t, cycle::listed, {client_process}}, 1, 0},
      {"process list unavailable", {std::nullopt, t, cycle::unlistable, {}}, 1, 0},
  };
  for (const auto& r : rows) {
    procs = platform::fake_processes{};
    state = {};
    run({r.c});
    EXPECT_EQ(procs.listings, r.listings) << r.name;
    EXPECT_EQ(restarts(), r.restarts) << r.name;
  }
}

// What a child may do to keep the watchdog quiet while the real client is ended: write the state
// folder's pause file, or run a program of its own under the client's name. None of it may stop
// the restart.
TEST_F(watchdog_cycle, a_child_cannot_silence_it) {
  const std::uint64_t t = 1'700'000'000;
  const std::filesystem::path look_alike = "/Users/child/Downloads/norvik-client.exe";
  struct row {
    const char* name;
    std::optional<std::string> pause;
    processes running;
  } rows[] = {
      {"pause at the largest number", "18446744073709551615", {watchdog_process}},
      {"pause a minute past the slack", std::to_string(t + 661), {watchdog_process}},
      {"pause a year ahead", std::to_string(t + 365ull * 24 * 3600), {watchdog_process}},
      {"a valid pause behind 64 bytes of white space",
       std::string(64, ' ') + std::to_string(t + 60),
       {watchdog_process}},
      {"a huge pause file", std::to_string(t + 60) + std::string(10'000'000, ' '), {watchdog_process}},
      {"garbage", std::string("\xFF\xFE\x00garbage", 10), {watchdog_process}},
      {"a renamed program", std::nullopt, {watchdog_process, {4300, 1, look_alike}}},
      {"the file name without a folder", std::nullopt, {watchdog_process, {4301, 1, "norvik-client.exe"}}},
      {"a process whose path cannot be read", std::nullopt, {watchdog_process, {4302, 1, ""}}},
  };
  for (const auto& r : rows) {
    procs = platform::fake_processes{};
    state = {};
    run({{r.pause, t, cycle::listed, r.running}});
    EXPECT_EQ(restarts(), 1) << r.name << ": the client was not restarted";
  }
}

TEST_F(watchdog_cycle, a_pause_too_far_ahead_is_logged_once_while_it_stays) {
  const std::uint64_t t = 1'700'000'000;
  const std::string far = "18446744073709551615";
  const std::string line = "Ignoring a pause further ahead than an approved exit allows.";
  run({{far, t, cycle::listed, {}}, {far, t + 5, cycle::listed, {}}, {far, t + 10, cycle::listed, {}}});
  EXPECT_EQ(count_lines(line), 1);
  EXPECT_EQ(restarts(), 3);
  run({{std::nullopt, t + 15, cycle::listed, {}}, {far, t + 20, cycle::listed, {}}});
  EXPECT_EQ(count_lines(line), 2);  // a new such file after it was gone is logged again
}

TEST_F(watchdog_cycle, the_pause_file_is_read_only_up_to_the_limit) {
  const std::uint64_t t = 1'700'000'000;
  run({{std::to_string(t + 60) + std::string(10'000'000, ' '), t, cycle::listed, {}}});
  const auto& reads = fs.prefix_reads();
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_LE(reads.front(), 65u);
}

TEST_F(watchdog_cycle, an_outage_is_logged_once_and_restarted_every_cycle) {
  const std::uint64_t t = 1'700'000'000;
  run({{std::nullopt, t, cycle::listed, {}},
       {std::nullopt, t + 5, cycle::listed, {watchdog_process}},
       {std::nullopt, t + 10, cycle::listed, {}}});
  EXPECT_EQ(restarts(), 3);
  EXPECT_EQ(outage_lines(), 1);
  EXPECT_EQ(install_log(),
            "unix:" + std::to_string(t) + " [watchdog] Norvik client is not running; requesting restart.\n");
  EXPECT_TRUE(state.outage_reported);
}

TEST_F(watchdog_cycle, a_found_client_or_an_unavailable_list_lets_the_next_outage_be_logged) {
  const std::uint64_t t = 1'700'000'000;
  run({{std::nullopt, t, cycle::listed, {}},
       {std::nullopt, t, cycle::listed, {watchdog_process, client_process}},
       {std::nullopt, t, cycle::listed, {}},
       {std::nullopt, t, cycle::unlistable, {}},
       {std::nullopt, t, cycle::listed, {}}});
  EXPECT_EQ(restarts(), 3);
  EXPECT_EQ(outage_lines(), 3);
}

TEST_F(watchdog_cycle, paused_cycles_leave_the_flag_as_it_was) {
  const std::uint64_t t = 1'700'000'000;
  run({{std::nullopt, t, cycle::listed, {}},
       {std::to_string(t + 100), t, cycle::skipped, {}},
       {std::nullopt, t, cycle::listed, {}}});
  EXPECT_EQ(outage_lines(), 1);
  EXPECT_EQ(restarts(), 2);

  state = {};
  run({{std::to_string(t + 100), t, cycle::skipped, {}}});
  EXPECT_FALSE(state.outage_reported);
}

TEST_F(watchdog_cycle, a_failing_restart_request_changes_nothing) {
  procs.push_start_failure("The system cannot find the file specified. (os error 2)");
  run({{std::nullopt, 1, cycle::listed, {}}, {std::nullopt, 2, cycle::listed, {}}});
  EXPECT_EQ(outage_lines(), 1);
  EXPECT_TRUE(state.outage_reported);
}

// The service runs its tool from the system folder, never from a search that the executable's
// folder or PATH could answer, and never without a time limit.
TEST_F(watchdog_cycle, the_restart_runs_the_system_folders_schtasks_with_a_time_limit) {
  fs.put("/opt/norvik/schtasks.exe", "a planted tool");
  run({{std::nullopt, 1, cycle::listed, {}}});
  ASSERT_EQ(procs.calls().size(), 1u);
  const auto& request = procs.calls()[0].request;
  EXPECT_EQ(request.program, std::filesystem::path("/Windows/System32") / "schtasks.exe");
  EXPECT_GT(request.time_limit.count(), 0);
}

TEST_F(watchdog_cycle, no_restart_is_asked_for_while_the_target_user_is_signed_out) {
  state.target_signed_out = true;
  run({{std::nullopt, 1, cycle::listed, {}}, {std::nullopt, 2, cycle::listed, {}}});
  EXPECT_EQ(restarts(), 0);
  state.target_signed_out = false;
  run({{std::nullopt, 3, cycle::listed, {}}});
  EXPECT_EQ(restarts(), 1);
}

// A process list that throws (here: out of memory) is logged and the next cycle runs as usual.
class throwing_processes final : public platform::fake_processes {
 public:
  int throws_left = 1;
  result<std::vector<platform::running_process>> list_running() override {
    if (throws_left-- > 0) throw std::bad_alloc();
    return platform::fake_processes::list_running();
  }
};

TEST_F(watchdog_cycle, an_exception_in_a_cycle_is_logged_and_the_next_cycle_runs) {
  throwing_processes throwing;
  platform::system sys{env, fs, throwing};
  env.now = 1;
  run_guarded_check_cycle(sys, state, client_exe);
  EXPECT_EQ(count_lines("Watchdog check failed: std::bad_alloc"), 1) << install_log();
  run_guarded_check_cycle(sys, state, client_exe);
  EXPECT_EQ(outage_lines(), 1);
}

// The cycle with the liveness channel's record: running means a live client reports, whatever runs.
class watchdog_liveness_cycle : public watchdog_cycle {
 protected:
  watchdog_liveness_cycle() {
    (void)fs.create_directories("/ProgramData/Norvik/service");
    state.record = &record;
    state.seams.end_process = [this](std::uint32_t pid) -> status {
      ended.push_back(pid);
      std::erase_if(procs.running, [pid](const auto& p) { return p.pid == pid; });
      return {};
    };
    state.seams.stopped = [this](std::uint32_t pid) { return held.contains(pid); };
    state.seams.console_session_of = [this](std::uint32_t session) -> std::optional<std::string> {
      if (!at_console) return std::nullopt;
      return "c" + std::to_string(session);
    };
    state.seams.log_off = [this](const std::string& session) -> status {
      logged_off.push_back(std::make_pair(session, env.now));
      return {};
    };
    state.seams.enrolled = [this] { return enrolled; };
  }
  // Cycles every `period` seconds from `from` to `to`, the running list as given.
  void cycles(std::uint64_t from, std::uint64_t to, const processes& running, std::uint64_t period = 5) {
    procs.running = running;
    for (env.now = from; env.now <= to; env.now += period) run_guarded_check_cycle(ctx, state, client_exe);
    env.now = to;
  }

  run_record record{ctx, "/ProgramData/Norvik/service/run_record.json"};
  std::vector<std::uint32_t> ended;
  std::set<std::uint32_t> held;  // processes held stopped
  std::vector<std::pair<std::string, std::uint64_t>> logged_off;
  bool at_console = true;
  bool enrolled = true;
};

TEST_F(watchdog_liveness_cycle, a_silent_client_process_is_ended_and_started_again_after_the_timeout) {
  const std::uint64_t t = 1'700'000'000;
  env.now = t;
  record.admitted(client_process.pid, 1);
  // Live while it reports; suspended (its process still listed) after t.
  cycles(t, t + 15, {watchdog_process, client_process});
  EXPECT_TRUE(ended.empty());
  EXPECT_EQ(restarts(), 0);
  cycles(t + 20, t + 20, {watchdog_process, client_process});
  EXPECT_EQ(ended, std::vector<std::uint32_t>{client_process.pid});
  EXPECT_EQ(restarts(), 1);
  EXPECT_EQ(count_lines("Client process 4200 stopped reporting; ended it."), 1);
  EXPECT_EQ(count_lines("No live client reports; outage recorded."), 1);
}

// Stopped, it enforces nothing at once; its last report would keep it "live" for 15 s more.
TEST_F(watchdog_liveness_cycle, a_client_held_stopped_is_ended_and_started_again_in_the_same_cycle) {
  const std::uint64_t t = 1'700'000'000;
  env.now = t;
  record.admitted(client_process.pid, 1);
  record.reported(client_process.pid, true);
  cycles(t, t + 5, {watchdog_process, client_process});
  EXPECT_TRUE(ended.empty()) << "a running client is left alone";
  held.insert(client_process.pid);
  cycles(t + 6, t + 6, {watchdog_process, client_process});
  EXPECT_EQ(ended, std::vector<std::uint32_t>{client_process.pid});
  EXPECT_EQ(restarts(), 1);
  EXPECT_EQ(count_lines("Client process 4200 is held stopped; ended it."), 1);
  EXPECT_EQ(count_lines("Client process 4200 stopped reporting; ended it."), 0) << "ended once";
}

TEST_F(watchdog_liveness_cycle, a_connected_client_that_went_quiet_is_looked_at_every_second) {
  const std::uint64_t t = 1'700'000'000;
  env.now = t;
  record.admitted(client_process.pid, 1);
  record.reported(client_process.pid, true);
  for (const auto& [at, expected] : std::vector<std::pair<std::uint64_t, std::chrono::milliseconds>>{
           {t + 5, watchdog_period}, {t + 10, watchdog_period}, {t + 11, std::chrono::seconds{1}}}) {
    env.now = at;
    EXPECT_EQ(next_cycle_in(state), expected) << "at t+" << at - t;
  }
  // Once it is gone (no connection left) the ordinary period applies again.
  record.disconnected(client_process.pid);
  EXPECT_EQ(next_cycle_in(state), watchdog_period);
}

TEST_F(watchdog_liveness_cycle, a_new_client_gets_the_timeout_to_report_before_it_counts_as_hung) {
  const std::uint64_t t = 1'700'000'000;
  env.now = t;
  record.admitted(1, 1);
  const platform::running_process fresh{4300, 1, client_exe};
  cycles(t + 20, t + 30, {watchdog_process, fresh});  // started at t + 20, never reports
  EXPECT_TRUE(ended.empty());
  EXPECT_EQ(restarts(), 0);
  cycles(t + 35, t + 35, {watchdog_process, fresh});
  EXPECT_EQ(ended, std::vector<std::uint32_t>{fresh.pid});
  // A look-alike of another path is neither ended nor counted.
  const platform::running_process look_alike{4400, 1, "/home/child/norvik-client.exe"};
  cycles(t + 40, t + 40, {watchdog_process, look_alike});
  EXPECT_EQ(ended, std::vector<std::uint32_t>{fresh.pid});
  EXPECT_EQ(restarts(), 2);
}

TEST_F(watchdog_liveness_cycle, more_than_a_minute_without_a_live_client_logs_the_console_session_off_once) {
  const std::uint64_t t = 1'700'000'000;
  env.now = t;
  record.admitted(client_process.pid, 1);
  // Counted from the first cycle that finds no live client: 60 s by t + 80, not more than a minute.
  cycles(t + 20, t + 80, {watchdog_process});
  EXPECT_TRUE(logged_off.empty());
  cycles(t + 85, t + 120, {watchdog_process});
  ASSERT_EQ(logged_off.size(), 1u) << "logged off once per outage";
  EXPECT_EQ(logged_off[0], std::make_pair(std::string("c1"), t + 85));
  EXPECT_EQ(count_lines("Logged off session c1: no live client reported for more than 60 s within 600 s."), 1);
  record.admitted(4500, 1);
  auto ends = record.take_ends();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["loggedOffAt"], t + 85);
}

TEST_F(watchdog_liveness_cycle, short_outages_add_up_within_ten_minutes_only) {
  const std::uint64_t t = 1'700'000'000;
  // Outages of 35 s each, the client live again in between.
  auto outage = [&](std::uint64_t from) {
    env.now = from;
    record.admitted(client_process.pid, 1);
    cycles(from + 20, from + 55, {watchdog_process});
    env.now = from + 60;
    record.admitted(client_process.pid, 1);
    cycles(from + 60, from + 60, {watchdog_process, client_process});
  };
  outage(t);
  EXPECT_TRUE(logged_off.empty());
  outage(t + 700);  // the first has left the window
  EXPECT_TRUE(logged_off.empty());
  outage(t + 800);  // 70 s within ten minutes
  EXPECT_EQ(logged_off.size(), 1u);
}

TEST_F(watchdog_liveness_cycle, no_log_off_away_from_the_console_on_an_unenrolled_pc_or_during_a_pause) {
  const std::uint64_t t = 1'700'000'000;
  struct row {
    const char* name;
    bool console, is_enrolled, paused;
  } rows[] = {
      {"signed out or switched away", false, true, false},
      {"not enrolled", true, false, false},
      {"approved exit", true, true, true},
  };
  for (const auto& r : rows) {
    state.dead.clear();
    logged_off.clear();
    at_console = r.console;
    enrolled = r.is_enrolled;
    env.now = t;
    record.admitted(client_process.pid, 1);
    if (r.paused) fs.put(pause_file, std::to_string(t + 600));
    cycles(t + 20, t + 300, {watchdog_process});
    fs.remove(pause_file);
    EXPECT_TRUE(logged_off.empty()) << r.name;
  }
  EXPECT_EQ(count_lines("Honouring the approved exit's pause."), 1);
}

TEST(watchdog_control, stop_and_shutdown_queue_a_stop_and_everything_else_is_not_implemented) {
  struct row {
    std::uint32_t code;
    std::uint32_t answer;
    bool stops;
  } rows[] = {{1, 0, true}, {4, 120, false}, {5, 0, true}, {2, 120, false}, {0x40, 120, false}};
  for (const auto& r : rows) {
    thread_stop_queue queue;
    EXPECT_EQ(handle_watchdog_control(queue, r.code), r.answer) << r.code;
    EXPECT_EQ(queue.wait_for_stop(std::chrono::milliseconds(0)), r.stops) << r.code;
  }
}

TEST(stop_queue, each_stop_is_taken_once) {
  thread_stop_queue queue;
  queue.push_stop();
  queue.push_stop();
  EXPECT_TRUE(queue.wait_for_stop(std::chrono::milliseconds(0)));
  EXPECT_TRUE(queue.wait_for_stop(std::chrono::milliseconds(0)));
  EXPECT_FALSE(queue.wait_for_stop(std::chrono::milliseconds(0)));
}

// Stops after a number of empty waits, sending the stop through the registered handler.
class scripted_queue : public stop_queue {
 public:
  scripted_queue(platform::fake_service_control& control, int waits_before_stop)
      : control_(control), left_(waits_before_stop) {}
  void push_stop() override { stopped_ = true; }
  bool wait_for_stop(std::chrono::milliseconds limit) override {
    limits.push_back(limit);
    if (left_-- == 0) {
      EXPECT_EQ(control_.handler(platform::service_control_stop), platform::service_no_error);
    }
    bool stop = stopped_;
    stopped_ = false;
    return stop;
  }
  std::vector<std::chrono::milliseconds> limits;

 private:
  platform::fake_service_control& control_;
  int left_;
  bool stopped_ = false;
};

class watchdog_service : public install_fixture {
 protected:
  platform::fake_service_control control;
};

TEST_F(watchdog_service, reports_running_checks_every_five_seconds_and_stops_on_request) {
  scripted_queue queue(control, 2);
  env.pid = own_pid;
  procs.running = {watchdog_process, client_process};
  testing::fake_watchdog_os os;
  os.hardener.is_supported = false;
  procs.push_exit(0, reg_query_output("S-1-5-21-1-2-3-1001"));
  watchdog_context wctx{ctx, control, queue, os.os};
  run_watchdog_service(wctx);
  EXPECT_EQ(control.registered_name, "NorvikWatchdog");
  EXPECT_EQ(control.reports, (std::vector{platform::service_state::running, platform::service_state::stopped}));
  EXPECT_EQ(queue.limits, std::vector<std::chrono::milliseconds>(3, std::chrono::seconds(5)));
  EXPECT_EQ(procs.listings, 2);
  // Only the start's look at the recorded target user.
  EXPECT_EQ(runs(), (std::vector<strings>{{"reg.exe", "query", "HKLM\\Software\\Norvik", "/v", "TargetUserSid"}}));
  EXPECT_EQ(install_log(),
            log_line("[watchdog] Watchdog service started.") + log_line("[watchdog] Watchdog service stopped."));
}

const std::string loop_failed = "[watchdog] Watchdog loop failed: IO error in winapi call";

TEST_F(watchdog_service, a_failing_service_call_is_logged_once_and_ends_the_routine) {
  struct row {
    const char* name;
    std::function<void(platform::fake_service_control&)> breaks;
    strings log;
  } rows[] = {
      {"register", [](auto& c) { c.fail_register = true; }, {loop_failed}},
      {"running", [](auto& c) { c.fail_report = platform::service_state::running; }, {loop_failed}},
      {"stopped",
       [](auto& c) { c.fail_report = platform::service_state::stopped; },
       {"[watchdog] Watchdog service started.", "[watchdog] Watchdog service stopped.", loop_failed}},
  };
  for (const auto& r : rows) {
    fs.remove("/ProgramData/Norvik/logs/install.log");
    platform::fake_service_control c;
    r.breaks(c);
    scripted_queue queue(c, 0);
    testing::fake_watchdog_os os;
    procs = platform::fake_processes{};
    procs.push_exit(0, reg_query_output("S-1-5-21-1-2-3-1001"));
    watchdog_context wctx{ctx, c, queue, os.os};
    run_watchdog_service(wctx);
    std::string expected;
    for (const auto& line : r.log) expected += log_line(line);
    EXPECT_EQ(install_log(), expected) << r.name;
  }
}

}  // namespace
}  // namespace norvik::install
