#include "host/core/host_incidents.h"

#include <gtest/gtest.h>

namespace norvik::host {
namespace {

using namespace std::chrono;

TEST(host_incidents, taken_once_through_the_command_in_the_pages_shape) {
  host_incidents incidents;
  command_table table;
  register_incident_commands(table, incidents);
  const auto at = sys_days{year{2031} / 2 / 3} + hours{4} + minutes{5} + seconds{6} + milliseconds{78};
  incidents.record({std::string(webview_outage_incident), at, 93.5, "Could not create the WebView2 environment"});
  incidents.record({std::string(renderer_failed_incident), at + seconds{1}, std::nullopt, ""});

  call_context ctx;
  auto first = table.dispatch("take_host_incidents", json::object(), ctx);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->has_value()) << first->error();
  EXPECT_EQ(**first, json::parse(R"([
    {"kind": "webview_outage", "at": "2031-02-03T04:05:06.078Z", "seconds": 93.5,
     "detail": "Could not create the WebView2 environment"},
    {"kind": "renderer_failed", "at": "2031-02-03T04:05:07.078Z"}])"));

  auto again = table.dispatch("take_host_incidents", json::object(), ctx);
  ASSERT_TRUE(again.has_value() && again->has_value());
  EXPECT_EQ(**again, json::array()) << "each incident is reported once";
}

TEST(host_incidents, keeps_only_the_newest_past_its_limit) {
  host_incidents incidents(3);
  const auto start = system_clock::time_point{} + days{20000};
  for (int i = 0; i < 5; ++i) incidents.record({std::string(renderer_failed_incident), start + seconds{i}, i, ""});
  const json taken = incidents.take();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0]["seconds"], 2);
  EXPECT_EQ(taken[2]["seconds"], 4);
}

}  // namespace
}  // namespace norvik::host
