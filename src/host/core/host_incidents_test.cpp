#include "host/core/host_incidents.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/fake_files.h"

namespace norvik::host {
namespace {

using namespace std::chrono;

const std::filesystem::path stored = "/home/child/.local/share/Norvik/Norvik/data/host_incidents.json";

// Dates come from the test's clock: "DAY" in a fixture is the day the test runs, "YEAR" its year.
const sys_days today = floor<days>(system_clock::now());

std::string date_text(sys_days day) {
  const year_month_day d{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return text;
}

std::string dated(std::string text) {
  const std::string day = date_text(today);
  for (std::size_t at = text.find("DAY"); at != std::string::npos; at = text.find("DAY", at + day.size())) {
    text.replace(at, 3, day);
  }
  const std::string this_year = day.substr(0, 4);
  for (std::size_t at = text.find("YEAR"); at != std::string::npos; at = text.find("YEAR", at + 4)) {
    text.replace(at, 4, this_year);
  }
  return text;
}

json dispatch(command_table& table, const std::string& name, const json& args) {
  call_context ctx;
  auto answer = table.dispatch(name, args, ctx);
  EXPECT_TRUE(answer.has_value());
  if (!answer.has_value()) return nullptr;
  if (!answer->has_value()) return json{{"error", answer->error()}};
  return **answer;
}

json without_ids(json list) {
  for (json& entry : list) {
    EXPECT_TRUE(entry.contains("id") && entry["id"].is_string() && !entry["id"].get<std::string>().empty())
        << entry.dump();
    entry.erase("id");
  }
  return list;
}

TEST(host_incidents, handed_out_until_the_page_confirms_them) {
  host_incidents incidents;
  command_table table;
  register_incident_commands(table, incidents);
  const auto at = today + hours{4} + minutes{5} + seconds{6} + milliseconds{78};
  incidents.record({std::string(webview_outage_incident), at, 93.5, "Could not create the WebView2 environment"});
  incidents.record({std::string(renderer_failed_incident), at + seconds{1}, std::nullopt, ""});

  const json first = dispatch(table, "take_host_incidents", json::object());
  EXPECT_EQ(without_ids(first), json::parse(dated(R"([
    {"kind": "webview_outage", "at": "DAYT04:05:06.078Z", "seconds": 93.5,
     "detail": "Could not create the WebView2 environment"},
    {"kind": "renderer_failed", "at": "DAYT04:05:07.078Z"}])")));
  EXPECT_NE(first[0]["id"], first[1]["id"]);
  EXPECT_EQ(dispatch(table, "take_host_incidents", json::object()), first)
      << "a page that died before it reported them gets them again, under the same ids";

  EXPECT_EQ(dispatch(table, "confirm_host_incidents", json{{"ids", json::array({first[0]["id"], "unknown"})}}),
            nullptr);
  const json rest = dispatch(table, "take_host_incidents", json::object());
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0]["id"], first[1]["id"]);

  for (const json& ids : {json("all"), json::array({1, 2}), json(nullptr)}) {
    const json refused{{"error", "ids must be a list of texts."}};
    EXPECT_EQ(dispatch(table, "confirm_host_incidents", json{{"ids", ids}}), refused) << ids.dump();
  }
  EXPECT_EQ(dispatch(table, "take_host_incidents", json::object()).size(), 1u)
      << "a refused confirmation drops nothing";
}

TEST(host_incidents, keeps_only_the_newest_past_its_limit) {
  host_incidents incidents(3);
  const auto start = system_clock::now();
  for (int i = 0; i < 5; ++i) incidents.record({std::string(renderer_failed_incident), start + seconds{i}, i, ""});
  const json kept = incidents.pending();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0]["seconds"], 2);
  EXPECT_EQ(kept[2]["seconds"], 4);
}

TEST(host_incidents, a_long_detail_is_cut_on_a_character_boundary) {
  host_incidents incidents;
  std::string detail;
  while (detail.size() < 2 * max_incident_detail_bytes) detail += "화면";  // three bytes each
  incidents.record({std::string(renderer_failed_incident), system_clock::now(), std::nullopt, detail});
  const std::string kept = incidents.pending()[0]["detail"];
  EXPECT_LE(kept.size(), max_incident_detail_bytes);
  EXPECT_EQ(kept.size() % 3, 0u);
  EXPECT_TRUE(detail.starts_with(kept));
}

// The client killed while the page could not run: the next client's page still hears of it.
TEST(host_incidents, survive_a_restart_until_the_page_confirms_them) {
  platform::fake_files fs;
  fs.put(stored.parent_path() / "config.json", "{}");
  const auto started = time_point_cast<milliseconds>(system_clock::now() - minutes{3});
  json first_run;
  {
    host_incidents incidents;
    incidents.keep_in(fs, stored);
    incidents.record({std::string(webview_outage_incident), started, 40.5, "The page's process failed three times."});
    first_run = incidents.pending();
  }
  ASSERT_TRUE(fs.get(stored).has_value()) << "written as soon as it is recorded";

  host_incidents second;
  second.keep_in(fs, stored);
  EXPECT_EQ(second.pending(), first_run);
  second.record({std::string(renderer_failed_incident), system_clock::now(), std::nullopt, ""});
  const json both = second.pending();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], first_run[0]) << "the older one first";
  second.confirm({first_run[0]["id"].get<std::string>()});

  host_incidents third;
  third.keep_in(fs, stored);
  ASSERT_EQ(third.pending().size(), 1u);
  EXPECT_EQ(third.pending()[0]["kind"], "renderer_failed");
  third.confirm({third.pending()[0]["id"].get<std::string>()});
  host_incidents fourth;
  fourth.keep_in(fs, stored);
  EXPECT_EQ(fourth.pending(), json::array());
  EXPECT_EQ(fs.get(stored), "[]");
}

TEST(host_incidents, nothing_stored_is_nothing_to_report) {
  platform::fake_files fs;
  host_incidents incidents;
  incidents.keep_in(fs, stored);
  EXPECT_EQ(incidents.pending(), json::array());
  EXPECT_FALSE(fs.get(stored).has_value()) << "no file is made for nothing";
}

// The child edits the file: what is damaged is dropped, never thrown, and the damage is an incident
// of its own; the file is written anew at once, so it is reported once.
struct damaged_file {
  const char* name;
  std::string content;
  std::size_t kept;         // well-formed entries that survive
  const char* damage_says;  // part of the damage incident's detail
};

const std::string good_entry =
    R"({"id": "5b0f6d1e-8c1a-4e63-9a55-0d8f2b7c1e42", "kind": "webview_outage", "at": "DAYT05:06:07.089Z", "seconds": 12})";

std::string beside_good(const std::string& bad) { return dated("[" + good_entry + ", " + bad + "]"); }

class host_incidents_damaged : public ::testing::TestWithParam<damaged_file> {};

TEST_P(host_incidents_damaged, drops_the_damage_and_reports_it) {
  const damaged_file& c = GetParam();
  platform::fake_files fs;
  fs.put(stored, c.content);
  host_incidents incidents;
  incidents.keep_in(fs, stored);

  const json kept = incidents.pending();
  ASSERT_EQ(kept.size(), c.kept + 1) << kept.dump();
  for (std::size_t i = 0; i < c.kept; ++i) EXPECT_EQ(kept[i]["kind"], "webview_outage");
  const json& damage = kept.back();
  EXPECT_EQ(damage["kind"], "incidents_file_damaged");
  EXPECT_NE(damage["detail"].get<std::string>().find(c.damage_says), std::string::npos) << damage.dump();

  auto rewritten = fs.get(stored);
  ASSERT_TRUE(rewritten.has_value());
  EXPECT_EQ(json::parse(*rewritten), kept) << "the damaged file is replaced by what was kept";
  host_incidents next;
  next.keep_in(fs, stored);
  EXPECT_EQ(next.pending(), kept) << "the damage is reported once, not at every start";
}

std::string deep(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

INSTANTIATE_TEST_SUITE_P(
    files, host_incidents_damaged,
    ::testing::Values(
        damaged_file{"not_json", "[{\"id\": ", 0, "dropped"},
        damaged_file{"an_object", R"({"incidents": []})", 0, "not a list"},
        damaged_file{"a_number", "7", 0, "not a list"}, damaged_file{"not_utf8", "[\"\xff\xfe\"]", 0, "dropped"},
        damaged_file{"huge", "[" + std::string(max_incidents_file_bytes, ' ') + "]", 0, "larger than 256 KB"},
        damaged_file{"too_deep", deep(5000), 0, "deeper"}, damaged_file{"null_entry", beside_good("null"), 1, "1 of 2"},
        damaged_file{"kind_a_number", beside_good(R"({"id": "1", "kind": 7, "at": "DAYT05:06:07.089Z"})"), 1, "1 of 2"},
        damaged_file{"kind_not_a_name", beside_good(R"({"id": "1", "kind": "DROP TABLE", "at": "DAYT05:06:07.089Z"})"),
                     1, "1 of 2"},
        damaged_file{"no_id", beside_good(R"({"kind": "renderer_failed", "at": "DAYT05:06:07.089Z"})"), 1, "1 of 2"},
        damaged_file{"month_13",
                     beside_good(R"({"id": "1", "kind": "renderer_failed", "at": "YEAR-13-04T05:06:07.089Z"})"), 1,
                     "1 of 2"},
        damaged_file{"another_time_form",
                     beside_good(R"({"id": "1", "kind": "renderer_failed", "at": "DAY 05:06:07"})"), 1, "1 of 2"},
        damaged_file{"negative_seconds",
                     beside_good(R"({"id": "1", "kind": "renderer_failed", "at": "DAYT05:06:07.089Z", "seconds": -5})"),
                     1, "1 of 2"},
        damaged_file{
            "huge_seconds",
            beside_good(R"({"id": "1", "kind": "renderer_failed", "at": "DAYT05:06:07.089Z", "seconds": 1e308})"), 1,
            "1 of 2"},
        damaged_file{
            "seconds_a_text",
            beside_good(R"({"id": "1", "kind": "renderer_failed", "at": "DAYT05:06:07.089Z", "seconds": "12"})"), 1,
            "1 of 2"},
        damaged_file{"long_detail",
                     beside_good(R"({"id": "1", "kind": "renderer_failed", "at": "DAYT05:06:07.089Z", "detail": ")" +
                                 std::string(max_incident_detail_bytes + 1, 'x') + "\"}"),
                     1, "1 of 2"},
        damaged_file{"all_bad", "[null, 1, \"x\", []]", 0, "4 of 4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(host_incidents, a_file_that_cannot_be_read_is_an_incident_not_a_failure) {
  platform::fake_files fs;
  fs.put(stored, "[]");
  fs.fail_on(platform::fake_files::op::read, stored, "Permission denied (os error 13)");
  host_incidents incidents;
  incidents.keep_in(fs, stored);
  const json kept = incidents.pending();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["kind"], "incidents_file_damaged");
  EXPECT_NE(kept[0]["detail"].get<std::string>().find("Permission denied"), std::string::npos);
}

TEST(host_incidents, a_file_that_cannot_be_written_keeps_them_in_memory) {
  platform::fake_files fs;
  fs.put(stored, "[]");
  fs.fail_on(platform::fake_files::op::write, stored, "Disk full (os error 28)");
  host_incidents incidents;
  incidents.keep_in(fs, stored);
  incidents.record({std::string(renderer_failed_incident), system_clock::now(), std::nullopt, ""});
  EXPECT_EQ(incidents.pending().size(), 1u);
}

TEST(iso_utc, reads_back_only_its_own_form) {
  const auto at = time_point_cast<milliseconds>(system_clock::now());
  EXPECT_EQ(parse_iso_utc(iso_utc(at)), at);
  // The calendar's own rules, in the years ahead of the test's clock: the next leap year's 29 February
  // is a date, the year after's is not.
  year leap = year_month_day{today}.year() + years{1};
  while (!leap.is_leap()) leap += years{1};
  const std::string leap_text = std::to_string(static_cast<int>(leap));
  const std::string after_text = std::to_string(static_cast<int>(leap) + 1);
  EXPECT_EQ(parse_iso_utc(leap_text + "-02-29T23:59:59.999Z"),
            sys_days{leap / 2 / 29} + hours{23} + minutes{59} + seconds{59} + milliseconds{999});
  for (const std::string& wrong :
       {after_text + "-02-29T00:00:00.000Z", dated("DAYT24:00:00.000Z"), dated("DAYT00:60:00.000Z"),
        dated("DAYT00:00:00Z"), dated("DAYT00:00:00.000+09:00"), dated(" DAYT00:00:00.000Z"), std::string(),
        std::string("9999999-01-01T00:00:00.000Z")}) {
    EXPECT_FALSE(parse_iso_utc(wrong).has_value()) << wrong;
  }
}

}  // namespace
}  // namespace norvik::host
