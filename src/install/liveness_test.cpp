// The liveness channel's protocol, the service's record and its side of the channel, played as the
// child would: a report from another program, an edited exit, a record that must survive the client.
#include <gtest/gtest.h>

#include "host/core/service_events.h"
#include "install/install_test_fixture.h"
#include "install/liveness_protocol.h"
#include "install/liveness_reporter.h"
#include "install/liveness_service.h"
#include "install/run_record.h"

namespace norvik::install {
namespace {

using testing::install_fixture;

const std::filesystem::path service_dir = "/ProgramData/Norvik/service";
const std::filesystem::path record_file = service_dir / "run_record.json";
const std::filesystem::path client_exe = "/opt/norvik/norvik-client.exe";

// A dropped channel is tried again at once and no wait ever comes near the watchdog's timeout, but a
// client without a watchdog settles at the report period instead of trying every second.
TEST(liveness_reporter, retries_promptly_then_no_more_often_than_it_reports) {
  using std::chrono::milliseconds;
  EXPECT_LE(liveness_retry_wait(0), milliseconds{1000});
  const milliseconds timeout = std::chrono::seconds(liveness_timeout_seconds);
  milliseconds before{0};
  for (unsigned failures : {0u, 1u, 2u, 3u, 4u, 10u, 1000u, ~0u}) {
    const milliseconds wait = liveness_retry_wait(failures);
    EXPECT_GE(wait, before) << failures;
    EXPECT_LE(wait, milliseconds{liveness_report_period}) << failures;
    EXPECT_LT(wait * 2, timeout) << failures;
    before = wait;
  }
  EXPECT_EQ(liveness_retry_wait(1000), milliseconds{liveness_report_period});
}

TEST(liveness_protocol, reads_the_three_messages_and_nothing_else) {
  struct row {
    std::string line;
    std::optional<liveness_kind> kind;
    bool locked = false;
  } rows[] = {
      {alive_line(true), liveness_kind::alive, true},
      {alive_line(false), liveness_kind::alive, false},
      {exit_line(), liveness_kind::exit},
      {record_line(), liveness_kind::record},
      {R"({"type":"alive"})", std::nullopt},
      {R"({"type":"alive","locked":"yes"})", std::nullopt},
      {R"({"type":"pause","until":99999999999})", std::nullopt},
      {R"(["alive"])", std::nullopt},
      {"alive", std::nullopt},
      {"", std::nullopt},
      {R"({"type":"alive","locked":true,"pad":")" + std::string(liveness_line_limit, 'x') + "\"}", std::nullopt},
  };
  for (const auto& r : rows) {
    auto parsed = parse_liveness_message(r.line);
    ASSERT_EQ(parsed.has_value(), r.kind.has_value()) << r.line.substr(0, 60);
    if (!parsed) continue;
    EXPECT_EQ(parsed->kind, *r.kind) << r.line;
    EXPECT_EQ(parsed->locked, r.locked) << r.line;
  }
}

class run_record_test : public install_fixture {
 protected:
  run_record_test() { (void)fs.create_directories(service_dir); }
  json ends_of(run_record& record) { return record.take_ends(); }
};

TEST_F(run_record_test, an_outage_becomes_one_end_handed_out_once) {
  run_record record(ctx, record_file);
  env.now = 1000;
  record.admitted(7, 1);
  EXPECT_TRUE(record.live());
  env.now = 1016;
  EXPECT_FALSE(record.live()) << "15 s without a report is not live";
  EXPECT_TRUE(record.open_outage());
  EXPECT_FALSE(record.open_outage()) << "one outage, opened once";
  env.now = 1100;
  record.admitted(8, 1);
  auto ends = ends_of(record);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["lastAliveAt"], 1000);
  EXPECT_EQ(ends[0]["backAt"], 1100);
  EXPECT_EQ(ends[0]["goneSeconds"], 100);
  EXPECT_EQ(ends[0]["approved"], false);
  EXPECT_TRUE(ends_of(record).empty());
}

TEST_F(run_record_test, nothing_ends_before_any_client_reported) {
  run_record record(ctx, record_file);
  EXPECT_FALSE(record.live());
  EXPECT_FALSE(record.open_outage());
  record.admitted(7, 1);
  EXPECT_TRUE(ends_of(record).empty());
}

TEST_F(run_record_test, an_approved_exit_marks_the_end_approved_and_an_unused_one_expires) {
  run_record record(ctx, record_file);
  env.now = 1000;
  record.reported(7, false);
  EXPECT_EQ(record.approve_exit(), 1600u);
  env.now = 1020;
  record.open_outage();
  env.now = 1500;
  record.admitted(8, 1);
  // This client asks for the exit, keeps running past the grace, and is killed later.
  record.approve_exit();
  env.now = 1530;
  record.reported(8, false);
  env.now = 1550;
  record.open_outage();
  env.now = 1600;
  record.admitted(9, 1);
  auto ends = ends_of(record);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0]["approved"], true);
  EXPECT_EQ(ends[1]["approved"], false);
}

TEST_F(run_record_test, the_record_survives_the_service_and_an_alive_client_at_its_end_opens_an_outage) {
  {
    run_record record(ctx, record_file);
    env.now = 1000;
    record.reported(7, true);
  }
  run_record again(ctx, record_file);  // the service (or the PC) was gone meanwhile
  env.now = 2000;
  EXPECT_FALSE(again.live());
  again.admitted(9, 1);
  auto ends = ends_of(again);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["goneSeconds"], 1000);
}

TEST_F(run_record_test, a_log_off_is_part_of_the_end) {
  run_record record(ctx, record_file);
  env.now = 1000;
  record.reported(7, false);
  env.now = 1020;
  record.open_outage();
  env.now = 1090;
  record.logged_off();
  EXPECT_TRUE(record.logged_off_in_outage());
  env.now = 1200;
  record.admitted(8, 1);
  EXPECT_FALSE(record.logged_off_in_outage());
  auto ends = ends_of(record);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["loggedOffAt"], 1090);
}

TEST_F(run_record_test, an_unreadable_record_starts_empty) {
  for (const char* text : {"", "{", "[]", R"({"pending":[{"lastAliveAt":5,"backAt":1}]})"}) {
    fs.put(record_file, text);
    run_record record(ctx, record_file);
    EXPECT_TRUE(record.take_ends().empty()) << text;
  }
}

class liveness_service_test : public install_fixture {
 protected:
  liveness_service_test() { (void)fs.create_directories(service_dir); }
  run_record record{ctx, record_file};
  liveness_service service{ctx, record, client_exe};
  const channel_peer client{4200, 1, client_exe};
};

TEST_F(liveness_service_test, admits_only_another_process_of_the_installed_client) {
  struct row {
    channel_peer peer;
    bool admitted;
  } rows[] = {
      {client, true},
      {{4300, 1, "/usr/bin/python3"}, false},
      {{4301, 1, "/home/child/norvik-client.exe"}, false},  // a copy of the client elsewhere
      {{4302, 1, ""}, false},                               // an image the OS would not tell
      {{env.pid, 0, client_exe}, false},                    // the watchdog itself
  };
  for (const auto& r : rows) EXPECT_EQ(service.admit(r.peer), r.admitted) << r.peer.image;
  EXPECT_NE(install_log().find("Refused a liveness report from process 4300 (/usr/bin/python3)"), std::string::npos);
}

TEST_F(liveness_service_test, the_exit_pause_is_written_in_the_service_folder_and_logged) {
  env.now = 1'800'000'000;
  ASSERT_TRUE(service.admit(client));
  auto reply = service.on_line(client, exit_line());
  ASSERT_TRUE(reply);
  EXPECT_EQ(json::parse(*reply)["pauseUntil"], 1'800'000'600u);
  EXPECT_EQ(fs.get(service_dir / "watchdog_pause_until.txt"), "1800000600");
  EXPECT_NE(install_log().find("[watchdog] Approved exit of client process 4200; pause until 1800000600."),
            std::string::npos);
  EXPECT_FALSE(fs.get("/ProgramData/Norvik/state/watchdog_pause_until.txt")) << "the child's folder holds no pause";
}

TEST_F(liveness_service_test, reports_get_no_reply_and_the_record_question_gets_the_ends_and_events_once) {
  env.now = 1000;
  ASSERT_TRUE(host::queue_service_event(ctx, {"SAFE_BOOT", 990, ""}));
  ASSERT_TRUE(service.admit(client));
  EXPECT_FALSE(service.on_line(client, alive_line(true)));
  EXPECT_FALSE(service.on_line(client, "garbage"));
  env.now = 1030;
  record.open_outage();
  env.now = 1060;
  ASSERT_TRUE(service.admit({4400, 1, client_exe}));
  auto reply = service.on_line(client, record_line());
  ASSERT_TRUE(reply);
  auto ends = json::parse(*reply)["ends"];
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["goneSeconds"], 60);
  EXPECT_EQ(json::parse(*reply)["events"], json::parse(R"([{"type":"SAFE_BOOT","at":990}])"));
  // Handed out: a second ask, or a client that asks again after the child edited its own files, gets none.
  EXPECT_EQ(json::parse(service.on_line(client, record_line()).value()), json::parse(R"({"ends":[],"events":[]})"));
}

}  // namespace
}  // namespace norvik::install
