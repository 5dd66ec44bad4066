/*
 * Checks that the in-memory files keep the disk-like rules other tests rely on: folders come
 * first, paths are normalised, and chosen failures override stored contents.
 */
#include "platform/fake_files.h"

#include <gtest/gtest.h>

namespace norvik::platform {
namespace {

TEST(fake_files, writes_need_an_existing_folder_like_a_disk) {
  fake_files fs;
  EXPECT_FALSE(fs.write_whole("/a/b/c.json", "x").has_value());
  ASSERT_TRUE(fs.create_directories("/a/b").has_value());
  EXPECT_TRUE(fs.has_directory("/a"));
  ASSERT_TRUE(fs.write_whole("/a/b/c.json", "x").has_value());
  ASSERT_TRUE(fs.append("/a/b/c.json", "yz").has_value());
  EXPECT_EQ(fs.read_whole("/a/b/./c.json").value(), "xyz");
  // One write and one append succeeded; the refused first write is not counted.
  EXPECT_EQ(fs.writes(), 2);
}

TEST(fake_files, removed_tree_takes_its_files_and_injected_failures_win) {
  fake_files fs;
  fs.put("/d/logs/client.log", "line\n");
  fs.put("/d/keep.json", "{}");
  fs.remove_directory_tree("/d/logs");
  EXPECT_FALSE(fs.exists("/d/logs/client.log"));
  EXPECT_FALSE(fs.has_directory("/d/logs"));
  EXPECT_TRUE(fs.exists("/d/keep.json"));

  // The file still exists at this point, so the error can only come from the injected failure.
  fs.fail_on(fake_files::op::read, "/d/keep.json", "Access is denied. (os error 5)");
  EXPECT_EQ(fs.read_whole("/d/keep.json").error(), "Access is denied. (os error 5)");
}

}  // namespace
}  // namespace norvik::platform
