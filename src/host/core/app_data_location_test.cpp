#include "host/core/app_data_location.h"

#include <gtest/gtest.h>

#include "host/core/command_table.h"
#include "host/core/data_store.h"
#include "host/core/host_test_fixture.h"
#include "host/core/store_commands.h"

namespace norvik::host {
namespace {

using platform::fake_files;
using testing::store_fixture;

constexpr const char* denied = "Access is denied. (os error 5)";

TEST(app_data_location, resolves_once_and_again_only_when_the_folder_has_gone) {
  store_fixture f;
  app_data_location location(f.ctx);
  ASSERT_TRUE(write_app_json(location, "config.json", json{{"pcId", "pc-1"}}).has_value());
  // From now on any attempt to create the folder fails: the calls below succeed only because
  // none of them looks the folder up or creates it again.
  f.fs.fail_on(fake_files::op::create_directories, f.app_dir() / "logs", denied);
  EXPECT_EQ(read_app_json(location, "config.json").value(), (json{{"pcId", "pc-1"}}));
  EXPECT_TRUE(write_app_json(location, "policy_cache.json", json::object()).has_value());
  EXPECT_TRUE(append_app_log(location, "one", json::object()).has_value());
  EXPECT_TRUE(get_machine_id(location).has_value());

  // Gone: a read finds no file, and the next write tries to create the folder again.
  f.fs.remove_directory_tree(f.app_dir());
  EXPECT_EQ(read_app_json(location, "config.json").value(), json(nullptr));
  EXPECT_EQ(write_app_json(location, "config.json", json::object()).error(), denied);
}

TEST(app_data_location, operations_survive_their_folders_being_deleted) {
  store_fixture f;
  app_data_location location(f.ctx);
  ASSERT_TRUE(append_app_log(location, "one", json::object()).has_value());

  f.fs.remove_directory_tree(f.app_dir() / "logs");
  ASSERT_TRUE(append_app_log(location, "two", json::object()).has_value());
  EXPECT_NE(f.fs.get(f.client_log()).value_or("").find("\"message\":\"two\""), std::string::npos);

  f.fs.remove_directory_tree(f.app_dir());
  ASSERT_TRUE(write_app_json(location, "usage_queue.json", json::array()).has_value());
  EXPECT_EQ(f.fs.get(f.app_dir() / "usage_queue.json"), "[]");

  f.fs.remove_directory_tree(f.app_dir());
  auto id = get_machine_id(location);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(f.fs.get(f.app_dir() / "machine_id.txt"), *id);
}

TEST(app_data_location, a_failure_with_the_folder_in_place_is_reported_once) {
  store_fixture f;
  app_data_location location(f.ctx);
  ASSERT_TRUE(location.dir().has_value());
  f.fs.fail_on(fake_files::op::write, f.app_dir() / "config.json", denied);
  const int writes = f.fs.writes();
  EXPECT_EQ(write_app_json(location, "config.json", json::object()).error(), denied);
  EXPECT_EQ(f.fs.writes(), writes);
  EXPECT_EQ(write_app_json(location, "../config.json", json::object()).error(), "File is not allowed.");
}

TEST(app_data_location, an_unresolvable_folder_is_tried_again_at_the_next_call) {
  store_fixture f;
  auto roaming = f.env.roaming;
  f.env.roaming = std::unexpected("no profile");
  app_data_location location(f.ctx);
  EXPECT_EQ(read_app_json(location, "config.json").error(), "Could not resolve app data directory.");
  f.env.roaming = roaming;
  EXPECT_EQ(read_app_json(location, "config.json").value(), json(nullptr));
}

TEST(app_data_location, the_store_commands_share_one_lookup) {
  store_fixture f;
  command_table table;
  register_store_commands(table, f.ctx);
  call_context call;
  ASSERT_TRUE(table.dispatch("write_app_json", json{{"file", "config.json"}, {"value", 1}}, call)->has_value());
  f.fs.fail_on(fake_files::op::create_directories, f.app_dir() / "logs", denied);
  EXPECT_EQ(table.dispatch("read_app_json", json{{"file", "config.json"}}, call)->value(), json(1));
  EXPECT_TRUE(
      table.dispatch("append_app_log", json{{"message", "m"}, {"metadata", json::object()}}, call)->has_value());
}

}  // namespace
}  // namespace norvik::host
