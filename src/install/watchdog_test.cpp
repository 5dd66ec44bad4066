#include "install/watchdog.h"

#include <gtest/gtest.h>

#include <deque>

#include "install/install_test_fixture.h"
#include "platform/fake_service_control.h"

namespace norvik::install {
namespace {

using testing::install_fixture;
using testing::mode;
using testing::strings;

const std::filesystem::path pause_file = "/ProgramData/Norvik/state/watchdog_pause_until.txt";
const strings tasklist_args = {"/FI", "IMAGENAME eq norvik-client.exe", "/NH"};
const strings schtasks_args = {"/Run", "/TN", "NorvikClient"};
const std::string watchdog_row = "norvik-client.exe             4100 Services                   0     12,000 K\r\n";
const std::string client_row = "norvik-client.exe             4200 Console                    1     80,000 K\r\n";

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

TEST(client_lines, are_counted_after_lower_casing) {
  EXPECT_EQ(count_client_lines("INFO: No tasks are running which match the specified criteria.\r\n"), 0);
  EXPECT_EQ(count_client_lines("\r\n" + watchdog_row), 1);
  EXPECT_EQ(count_client_lines("\r\n" + watchdog_row + client_row), 2);
  EXPECT_EQ(count_client_lines("NORVIK-CLIENT.EXE 1\r\nNorvik-Client.exe 2\r\n"), 2);
  EXPECT_EQ(count_client_lines("norvik-client.exe 1 norvik-client.exe 2\n"), 1);
}

// One cycle's world: the pause file and the clock, then what tasklist and schtasks do.
struct cycle {
  std::optional<std::string> pause;
  std::uint64_t now;
  enum { listed, unstartable, skipped } tasklist;
  std::string output;  // when listed
};

class watchdog_cycle : public install_fixture {
 protected:
  // Runs the cycles in order with one flag, as the service loop does.
  void run(const std::vector<cycle>& cycles) {
    for (const auto& c : cycles) {
      if (c.pause)
        fs.put(pause_file, *c.pause);
      else
        fs.remove(pause_file);
      env.now = c.now;
      if (c.tasklist == cycle::listed) procs.push_exit(0, c.output);
      if (c.tasklist == cycle::unstartable) procs.push_start_failure("Access is denied. (os error 5)");
      run_check_cycle(ctx, flag);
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
  int listings() const {
    int n = 0;
    for (const auto& call : procs.calls()) {
      if (call.request.program.filename() == "tasklist.exe") {
        EXPECT_EQ(call.how, mode::captured);
        EXPECT_FALSE(call.request.hidden);
        EXPECT_EQ(call.request.args, tasklist_args);
        ++n;
      }
    }
    return n;
  }
  int outage_lines() const {
    auto log = install_log();
    const std::string line = "[watchdog] Norvik client is not running; requesting restart.\n";
    int n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }

  bool flag = false;
};

TEST_F(watchdog_cycle, pause_and_listing_decide_between_no_check_and_restart) {
  const std::uint64_t t = 1'700'000'000;
  struct row {
    const char* name;
    cycle c;
    int listings, restarts;
  } rows[] = {
      {"pause one second ahead, line feeds around", {"\n" + std::to_string(t + 1) + "\n", t, cycle::skipped, ""}, 0, 0},
      {"pause ends at its second", {std::to_string(t), t, cycle::listed, ""}, 1, 1},
      {"plus sign accepted", {"+" + std::to_string(t + 60), t, cycle::skipped, ""}, 0, 0},
      {"minus sign ignored", {"-" + std::to_string(t + 60), t, cycle::listed, ""}, 1, 1},
      {"fraction ignored", {std::to_string(t + 60) + ".5", t, cycle::listed, ""}, 1, 1},
      {"21 digits ignored", {"100000000000000000000", t, cycle::listed, ""}, 1, 1},
      {"no pause file, no client line", {std::nullopt, t, cycle::listed, "INFO: No tasks are running.\r\n"}, 1, 1},
      {"only the watchdog's own line", {std::nullopt, t, cycle::listed, "\r\n" + watchdog_row}, 1, 1},
      {"watchdog and client", {std::nullopt, t, cycle::listed, "\r\n" + watchdog_row + client_row}, 1, 0},
      {"upper-case image names",
       {std::nullopt, t, cycle::listed, "NORVIK-CLIENT.EXE 1\r\nNORVIK-CLIENT.EXE 2\r\n"},
       1,
       0},
      {"tasklist cannot start", {std::nullopt, t, cycle::unstartable, ""}, 1, 0},
  };
  for (const auto& r : rows) {
    procs = platform::fake_processes{};
    flag = false;
    run({r.c});
    EXPECT_EQ(listings(), r.listings) << r.name;
    EXPECT_EQ(restarts(), r.restarts) << r.name;
  }
}

TEST_F(watchdog_cycle, an_outage_is_logged_once_and_restarted_every_cycle) {
  const std::uint64_t t = 1'700'000'000;
  run({{std::nullopt, t, cycle::listed, ""},
       {std::nullopt, t + 5, cycle::listed, watchdog_row},
       {std::nullopt, t + 10, cycle::listed, ""}});
  EXPECT_EQ(restarts(), 3);
  EXPECT_EQ(outage_lines(), 1);
  EXPECT_EQ(install_log(),
            "unix:" + std::to_string(t) + " [watchdog] Norvik client is not running; requesting restart.\n");
  EXPECT_TRUE(flag);
}

TEST_F(watchdog_cycle, a_found_client_or_an_unstartable_tasklist_lets_the_next_outage_be_logged) {
  const std::uint64_t t = 1'700'000'000;
  run({{std::nullopt, t, cycle::listed, ""},
       {std::nullopt, t, cycle::listed, watchdog_row + client_row},
       {std::nullopt, t, cycle::listed, ""},
       {std::nullopt, t, cycle::unstartable, ""},
       {std::nullopt, t, cycle::listed, ""}});
  EXPECT_EQ(restarts(), 3);
  EXPECT_EQ(outage_lines(), 3);
}

TEST_F(watchdog_cycle, paused_cycles_leave_the_flag_as_it_was) {
  const std::uint64_t t = 1'700'000'000;
  run({{std::nullopt, t, cycle::listed, ""},
       {std::to_string(t + 100), t, cycle::skipped, ""},
       {std::nullopt, t, cycle::listed, ""}});
  EXPECT_EQ(outage_lines(), 1);
  EXPECT_EQ(restarts(), 2);

  flag = false;
  run({{std::to_string(t + 100), t, cycle::skipped, ""}});
  EXPECT_FALSE(flag);
}

TEST_F(watchdog_cycle, a_failing_restart_request_changes_nothing) {
  fs.remove("/opt/norvik/schtasks.exe");
  run({{std::nullopt, 1, cycle::listed, ""}, {std::nullopt, 2, cycle::listed, ""}});
  EXPECT_EQ(outage_lines(), 1);
  EXPECT_TRUE(flag);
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
  procs.push_exit(0, watchdog_row + client_row);
  procs.push_exit(0, watchdog_row + client_row);
  watchdog_context wctx{ctx, control, queue};
  run_watchdog_service(wctx);
  EXPECT_EQ(control.registered_name, "NorvikWatchdog");
  EXPECT_EQ(control.reports, (std::vector{platform::service_state::running, platform::service_state::stopped}));
  EXPECT_EQ(queue.limits, std::vector<std::chrono::milliseconds>(3, std::chrono::seconds(5)));
  EXPECT_EQ(procs.calls().size(), 2u);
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
    watchdog_context wctx{ctx, c, queue};
    run_watchdog_service(wctx);
    std::string expected;
    for (const auto& line : r.log) expected += log_line(line);
    EXPECT_EQ(install_log(), expected) << r.name;
  }
}

}  // namespace
}  // namespace norvik::install
