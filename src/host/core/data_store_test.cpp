#include "host/core/data_store.h"

#include <gtest/gtest.h>

#include <regex>

#include "host/core/host_test_fixture.h"
#include "host/core/stored_json.h"

namespace norvik::host {
namespace {

using platform::fake_files;
using testing::store_fixture;

TEST(data_store, directories_follow_the_known_folders_and_are_created_with_their_logs) {
  store_fixture f;
  EXPECT_EQ(resolve_app_data_dir(f.ctx).value(), f.app_dir());
  EXPECT_TRUE(f.fs.has_directory(f.app_dir() / "logs"));
  EXPECT_EQ(resolve_machine_data_dir(f.ctx).value(), f.machine_dir());
  EXPECT_TRUE(f.fs.has_directory(f.machine_dir() / "logs"));
}

TEST(data_store, app_data_directory_without_known_folder_has_the_fixed_text) {
  store_fixture f;
  f.env.roaming = std::unexpected("no profile");
  EXPECT_EQ(resolve_app_data_dir(f.ctx).error(), "Could not resolve app data directory.");
  EXPECT_EQ(read_app_json(f.ctx, "config.json").error(), "Could not resolve app data directory.");
  EXPECT_EQ(get_machine_id(f.ctx).error(), "Could not resolve app data directory.");
}

TEST(data_store, folder_creation_failure_reports_the_os_text) {
  store_fixture f;
  f.fs.fail_on(fake_files::op::create_directories, f.machine_dir() / "logs", "Access is denied. (os error 5)");
  EXPECT_EQ(resolve_machine_data_dir(f.ctx).error(), "Access is denied. (os error 5)");
  EXPECT_EQ(append_install_log(f.ctx, "x").error(), "Access is denied. (os error 5)");
}

TEST(data_store, only_the_nine_file_names_are_allowed) {
  store_fixture f;
  for (const char* name :
       {"config.json", "policy_cache.json", "usage_queue.json", "usage_log_queue.json", "checklist_queue.json",
        "time_request_queue.json", "policy_event_queue.json", "run_state.json", "group_usage_queue.json"}) {
    EXPECT_TRUE(read_app_json(f.ctx, name).has_value()) << name;
    EXPECT_TRUE(write_app_json(f.ctx, name, json::object()).has_value()) << name;
  }
  int writes_before = f.fs.writes();
  for (const char* name :
       {"Config.json", "CONFIG.JSON", "config.json ", " config.json", "data/config.json", "../config.json",
        "config.txt", "config", "machine_id.txt", "logs/client.log", "time_request_queue.json.bak",
        "group_usage_queue.json.bak", "enrolled", "../../../enrolled", ""}) {
    EXPECT_EQ(read_app_json(f.ctx, name).error(), "File is not allowed.") << name;
    EXPECT_EQ(write_app_json(f.ctx, name, json::object()).error(), "File is not allowed.") << name;
  }
  EXPECT_EQ(f.fs.writes(), writes_before);
}

TEST(data_store, reading_a_file_never_written_gives_null) {
  store_fixture f;
  auto value = read_app_json(f.ctx, "policy_cache.json");
  ASSERT_TRUE(value.has_value());
  EXPECT_TRUE(value->is_null());
}

TEST(data_store, setting_aside_keeps_the_bytes_under_a_timed_name_and_frees_the_file) {
  store_fixture f;
  f.env.now = 1765000000;
  const std::string damaged = "[{\"usageDate\": \"2026-";
  f.fs.put(f.app_dir() / "usage_queue.json", damaged);
  EXPECT_EQ(set_aside_app_json(f.ctx, "usage_queue.json").value(), json("usage_queue.json.unreadable-1765000000"));
  EXPECT_EQ(f.fs.get(f.app_dir() / "usage_queue.json.unreadable-1765000000"), damaged);
  EXPECT_TRUE(read_app_json(f.ctx, "usage_queue.json")->is_null());
  // A second one in the same second gets a name of its own; nothing is overwritten.
  f.fs.put(f.app_dir() / "usage_queue.json", "{");
  EXPECT_EQ(set_aside_app_json(f.ctx, "usage_queue.json").value(), json("usage_queue.json.unreadable-1765000000-2"));
  EXPECT_EQ(f.fs.get(f.app_dir() / "usage_queue.json.unreadable-1765000000"), damaged);
  EXPECT_TRUE(set_aside_app_json(f.ctx, "usage_queue.json")->is_null());
}

TEST(data_store, setting_aside_refuses_other_names_and_keeps_the_file_when_it_cannot_be_removed) {
  store_fixture f;
  EXPECT_EQ(set_aside_app_json(f.ctx, "../usage_queue.json").error(), "File is not allowed.");
  f.fs.put(f.app_dir() / "checklist_queue.json", "[");
  f.fs.fail_on(fake_files::op::remove, f.app_dir() / "checklist_queue.json", "Access is denied. (os error 5)");
  EXPECT_EQ(set_aside_app_json(f.ctx, "checklist_queue.json").error(), "Access is denied. (os error 5)");
  EXPECT_EQ(f.fs.get(f.app_dir() / "checklist_queue.json"), "[");
}

TEST(data_store, unreadable_contents_reject_with_the_parser_or_decoder_text) {
  store_fixture f;
  struct bad_file {
    std::string bytes;
    std::string expected_part;
  };
  const bad_file cases[] = {
      {"{", "line 1, column 2"},
      {"", "line 1, column 1"},  // an empty file is not a missing one
      {"{} {}", "line 1, column 4"},
      {"{\"a\":\"\xFF\"}", "invalid UTF-8"},
  };
  for (const auto& c : cases) {
    f.fs.put(f.app_dir() / "config.json", c.bytes);
    auto value = read_app_json(f.ctx, "config.json");
    ASSERT_FALSE(value.has_value()) << c.bytes;
    EXPECT_NE(value.error().find(c.expected_part), std::string::npos) << value.error();
  }
}

// Files the child can write in its own profile: none may crash the client or make it read without end.
TEST(data_store, hostile_files_fail_with_a_clear_text_and_never_crash) {
  store_fixture f;
  const std::string deep = std::string(20'000, '[') + std::string(20'000, ']');
  const std::string deep_objects = [] {
    std::string s;
    for (int i = 0; i < 20'000; ++i) s += "{\"a\":";
    return s + "1" + std::string(20'000, '}');
  }();
  struct hostile {
    const char* name;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"arrays 20,000 deep (40 KB)", deep, "JSON nesting is deeper than 256 levels."},
      {"objects 20,000 deep", deep_objects, "JSON nesting is deeper than 256 levels."},
      {"257 levels", std::string(257, '[') + std::string(257, ']'), "JSON nesting is deeper than 256 levels."},
      {"one byte over 4 MB", "\"" + std::string(4 * 1024 * 1024 - 1, 'x') + "\"", "File is larger than 4 MB."},
  };
  for (const auto& c : cases) {
    f.fs.put(f.app_dir() / "policy_cache.json", c.bytes);
    auto value = read_app_json(f.ctx, "policy_cache.json");
    ASSERT_FALSE(value.has_value()) << c.name;
    EXPECT_EQ(value.error(), c.expected) << c.name;
  }
  EXPECT_LE(f.fs.prefix_reads().back(), 4u * 1024 * 1024 + 1);
}

TEST(data_store, files_at_the_limits_are_read) {
  store_fixture f;
  // Brackets inside strings are text, not nesting.
  const std::string at_depth = std::string(256, '[') + "\"[[[{{{\\\"\"" + std::string(256, ']');
  const std::string at_size = "\"" + std::string(4 * 1024 * 1024 - 2, 'x') + "\"";
  for (const auto& bytes : {at_depth, at_size}) {
    f.fs.put(f.app_dir() / "usage_queue.json", bytes);
    auto value = read_app_json(f.ctx, "usage_queue.json");
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(to_compact_text(*value).size(), bytes.size());
  }
}

TEST(data_store, read_failure_passes_the_os_text) {
  store_fixture f;
  f.fs.put(f.app_dir() / "usage_queue.json", "[]");
  f.fs.fail_on(fake_files::op::read, f.app_dir() / "usage_queue.json",
               "The process cannot access the file. (os error 32)");
  EXPECT_EQ(read_app_json(f.ctx, "usage_queue.json").error(), "The process cannot access the file. (os error 32)");
}

TEST(data_store, written_json_is_sorted_indented_and_unescaped) {
  store_fixture f;
  json value = json::object();
  value["b"] = 1;
  value["a"] = json::array();
  ASSERT_TRUE(write_app_json(f.ctx, "config.json", value).has_value());
  EXPECT_EQ(f.fs.get(f.app_dir() / "config.json"), "{\n  \"a\": [],\n  \"b\": 1\n}");

  json nested = json::parse(R"({"z":{"y":[{"d":true,"c":null}],"x":{}},"pcName":"거실 PC","B":2})");
  ASSERT_TRUE(write_app_json(f.ctx, "policy_cache.json", nested).has_value());
  EXPECT_EQ(f.fs.get(f.app_dir() / "policy_cache.json"),
            "{\n  \"B\": 2,\n  \"pcName\": \"거실 PC\",\n  \"z\": {\n    \"x\": {},\n    \"y\": [\n      {\n"
            "        \"c\": null,\n        \"d\": true\n      }\n    ]\n  }\n}");
  EXPECT_EQ(read_app_json(f.ctx, "policy_cache.json").value(), with_sorted_keys(nested));
}

TEST(data_store, write_failure_passes_the_os_text) {
  store_fixture f;
  f.fs.fail_on(fake_files::op::write, f.app_dir() / "config.json",
               "There is not enough space on the disk. (os error 112)");
  EXPECT_EQ(write_app_json(f.ctx, "config.json", json::object()).error(),
            "There is not enough space on the disk. (os error 112)");
}

TEST(data_store, client_log_line_is_compact_ordered_and_sorted_inside_metadata) {
  store_fixture f;
  f.env.now = 1'734'000'000;
  json metadata = json::object();
  metadata["error"] = "offline";
  ASSERT_TRUE(append_app_log(f.ctx, "State sync failed.", metadata).has_value());
  json second = json::object();
  second["zeta"] = 1;
  second["alpha"] = "잠금";
  ASSERT_TRUE(append_app_log(f.ctx, "two", second).has_value());
  ASSERT_TRUE(append_app_log(f.ctx, "three", nullptr).has_value());
  EXPECT_EQ(
      f.fs.get(f.client_log()),
      "{\"createdAt\":\"unix:1734000000\",\"message\":\"State sync failed.\",\"metadata\":{\"error\":\"offline\"}}\n"
      "{\"createdAt\":\"unix:1734000000\",\"message\":\"two\",\"metadata\":{\"alpha\":\"잠금\",\"zeta\":1}}\n"
      "{\"createdAt\":\"unix:1734000000\",\"message\":\"three\",\"metadata\":null}\n");
}

TEST(data_store, deleted_logs_folder_is_created_again_before_the_next_line) {
  store_fixture f;
  ASSERT_TRUE(append_app_log(f.ctx, "one", json::object()).has_value());
  f.fs.remove_directory_tree(f.app_dir() / "logs");
  ASSERT_TRUE(append_app_log(f.ctx, "two", json::object()).has_value());
  auto log = f.fs.get(f.client_log());
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("\"message\":\"two\""), std::string::npos);

  ASSERT_TRUE(append_install_log(f.ctx, "first").has_value());
  f.fs.remove_directory_tree(f.machine_dir());
  ASSERT_TRUE(append_install_log(f.ctx, "second").has_value());
  EXPECT_EQ(f.fs.get(f.install_log()), "unix:1700000000 second\n");
}

TEST(data_store, install_log_lines_carry_seconds_and_message) {
  store_fixture f;
  f.env.now = 0;
  ASSERT_TRUE(append_install_log(f.ctx, "[watchdog] Client is not running.").has_value());
  f.env.now = 1'734'000'001;
  ASSERT_TRUE(append_install_log(f.ctx, "Blocked Norvik launch from a non-target Windows user.").has_value());
  EXPECT_EQ(f.fs.get(f.install_log()),
            "unix:0 [watchdog] Client is not running.\n"
            "unix:1734000001 Blocked Norvik launch from a non-target Windows user.\n");
}

TEST(data_store, machine_id_is_a_v4_uuid_made_once) {
  store_fixture f;
  auto first = get_machine_id(f.ctx);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(
      std::regex_match(*first, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << *first;
  EXPECT_EQ(f.fs.get(f.app_dir() / "machine_id.txt"), *first);
  EXPECT_EQ(get_machine_id(f.ctx).value(), *first);

  store_fixture other;
  EXPECT_NE(get_machine_id(other.ctx).value(), *first);
}

TEST(data_store, stored_machine_id_is_trimmed_but_the_file_kept) {
  store_fixture f;
  f.fs.put(f.app_dir() / "machine_id.txt", "6f1c2a0e-1111-4222-8333-444455556666\n");
  int writes_before = f.fs.writes();
  EXPECT_EQ(get_machine_id(f.ctx).value(), "6f1c2a0e-1111-4222-8333-444455556666");
  EXPECT_EQ(f.fs.get(f.app_dir() / "machine_id.txt"), "6f1c2a0e-1111-4222-8333-444455556666\n");
  EXPECT_EQ(f.fs.writes(), writes_before);
}

TEST(data_store, blank_machine_id_file_is_replaced) {
  store_fixture f;
  f.fs.put(f.app_dir() / "machine_id.txt", "   \n");
  auto id = get_machine_id(f.ctx);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->size(), 36u);
  EXPECT_EQ(f.fs.get(f.app_dir() / "machine_id.txt"), *id);
}

TEST(data_store, machine_id_write_failure_returns_no_id) {
  store_fixture f;
  f.fs.fail_on(fake_files::op::write, f.app_dir() / "machine_id.txt", "Access is denied. (os error 5)");
  EXPECT_EQ(get_machine_id(f.ctx).error(), "Access is denied. (os error 5)");
}

}  // namespace
}  // namespace norvik::host
