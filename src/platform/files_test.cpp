// The real files of this OS, in a temporary folder.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/platform_test_support.h"

namespace norvik::platform {
namespace {

// Directory iteration has no fixed order, so the names are sorted to make comparison with a
// literal list reliable.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(real_files, whole_file_write_replaces_the_target_and_leaves_no_temporary_file) {
  testing::temp_folder dir;
  auto target = dir.path() / "config.json";
  auto& fs = real_files();
  ASSERT_TRUE(fs.write_whole(target, "{\n  \"a\": 1\n}").has_value());
  ASSERT_TRUE(fs.write_whole(target, "{}").has_value());
  EXPECT_EQ(fs.read_whole(target).value(), "{}");
  // Writing nothing must still replace the old contents with an empty file, not skip the write.
  ASSERT_TRUE(fs.write_whole(target, "").has_value());
  EXPECT_EQ(fs.read_whole(target).value(), "");
  // The full listing is compared, so a temporary file left by any of the three writes would show
  // up as an extra name.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.json"});
}

TEST(real_files, failed_write_keeps_the_old_contents_and_cleans_up) {
  testing::temp_folder dir;
  auto& fs = real_files();
  // A folder in the target's place cannot be replaced by a file: the rename fails after the temporary
  // file was written, and nothing of it may stay behind.
  ASSERT_TRUE(fs.create_directories(dir.path() / "usage_queue.json").has_value());
  auto failed = fs.write_whole(dir.path() / "usage_queue.json", "[1]");
  ASSERT_FALSE(failed.has_value());
  // Only the form of the message is checked, because the error number for this case differs
  // between systems.
  EXPECT_NE(failed.error().find("(os error "), std::string::npos) << failed.error();
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"usage_queue.json"});
  // The name alone would not show whether the folder had been replaced by a file.
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "usage_queue.json"));

  // Here the failure comes earlier: the temporary file belongs in the target's folder, which does
  // not exist, so it cannot even be created.
  auto missing_folder = fs.write_whole(dir.path() / "nope" / "config.json", "{}");
  ASSERT_FALSE(missing_folder.has_value());
  EXPECT_NE(missing_folder.error().find("(os error "), std::string::npos);
}

TEST(real_files, append_creates_then_adds_at_the_end) {
  testing::temp_folder dir;
  auto log = dir.path() / "install.log";
  auto& fs = real_files();
  ASSERT_TRUE(fs.append(log, "unix:1 one\n").has_value());
  // The second line holds a three-byte UTF-8 character, which must come back byte for byte.
  ASSERT_TRUE(fs.append(log, "unix:2 \xEB\x91\x98\n").has_value());
  EXPECT_EQ(fs.read_whole(log).value(), "unix:1 one\nunix:2 \xEB\x91\x98\n");
}

TEST(real_files, folders_existence_and_removal) {
  testing::temp_folder dir;
  auto& fs = real_files();
  auto deep = dir.path() / "Norvik" / "Norvik" / "data" / "logs";
  EXPECT_FALSE(fs.exists(deep));
  ASSERT_TRUE(fs.create_directories(deep).has_value());
  // The repeated call is deliberate: an existing folder must count as success.
  ASSERT_TRUE(fs.create_directories(deep).has_value());
  EXPECT_TRUE(fs.exists(deep));

  auto file = dir.path() / "machine_id.txt";
  ASSERT_TRUE(fs.write_whole(file, "id").has_value());
  // A file cannot be a parent folder, so this must fail instead of replacing the file.
  EXPECT_FALSE(fs.create_directories(file / "below").has_value());
  ASSERT_TRUE(fs.remove(file).has_value());
  EXPECT_FALSE(fs.exists(file));
  // A second removal finds nothing and must still succeed, so callers need not check for existence
  // first.
  EXPECT_TRUE(fs.remove(file).has_value());
}

TEST(real_files, reading_a_missing_file_gives_the_os_text) {
  testing::temp_folder dir;
  auto missing = real_files().read_whole(dir.path() / "policy_cache.json");
  ASSERT_FALSE(missing.has_value());
  // The number can be fixed here because 2 means a missing file both as a POSIX errno and as a
  // Win32 error.
  EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
}

TEST(real_files, non_ascii_names_survive) {
  testing::temp_folder dir;
  auto file = dir.path() / std::filesystem::path(u8"\uC7A0\uAE08.json");
  ASSERT_TRUE(real_files().write_whole(file, "[]").has_value());
  // The second write has to find the same name again in order to replace the file.
  ASSERT_TRUE(real_files().write_whole(file, "[1]").has_value());
  EXPECT_EQ(real_files().read_whole(file).value(), "[1]");
  // Exactly one entry may remain. If the name were converted differently when creating and when
  // renaming, a second file would appear beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

}  // namespace
}  // namespace norvik::platform
