// The tests' stand-in for a machine data folder of their own: it must put back what it found and leave
// nothing of the test's behind, or one test would see another's marker or pause file.
#include "host/core/scratch_machine_data_win.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace norvik::host::testing {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::optional<std::string> read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The prefix's own folder, as the helper finds it; whatever the test adds is removed afterwards.
class scratch_machine_data_test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!runs_under_wine()) GTEST_SKIP() << "only in a Wine prefix";
    had_folder = fs::exists(folder);
    ASSERT_FALSE(fs::exists(kept));
  }
  void TearDown() override {
    if (!runs_under_wine()) return;
    if (had_folder) {
      fs::remove(before);
    } else {
      fs::remove_all(folder);
    }
  }

  const fs::path folder = platform::real_environment().program_data() / names::machine_data_folder;
  const fs::path kept = fs::path(folder.wstring() + L".kept-during-test");
  const fs::path before = folder / "before-the-test.txt";
  bool had_folder = false;
};

TEST_F(scratch_machine_data_test, clears_the_folder_for_the_test_and_puts_back_what_was_there) {
  write(before, "from before");
  {
    scratch_machine_data machine;
    ASSERT_TRUE(machine.ready()) << machine.refusal();
    EXPECT_EQ(machine.path(), folder);
    EXPECT_FALSE(fs::exists(folder)) << "the test sees what was there before";
    write(folder / "state" / "watchdog_pause_until.txt", "1");
  }
  EXPECT_EQ(read(before), "from before");
  EXPECT_FALSE(fs::exists(folder / "state" / "watchdog_pause_until.txt")) << "the test's file was left behind";
  EXPECT_FALSE(fs::exists(kept));
}

TEST_F(scratch_machine_data_test, a_run_that_ended_early_is_tidied_by_the_next) {
  if (had_folder) fs::rename(folder, kept);  // what an earlier run moved aside and never put back
  write(kept / before.filename(), "from before");
  write(folder / "enrolled", "left by the run that ended early");
  {
    scratch_machine_data machine;
    ASSERT_TRUE(machine.ready()) << machine.refusal();
    EXPECT_FALSE(fs::exists(folder)) << "the earlier run's files are still seen";
  }
  EXPECT_EQ(read(before), "from before");
  EXPECT_FALSE(fs::exists(folder / "enrolled"));
  EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace norvik::host::testing
