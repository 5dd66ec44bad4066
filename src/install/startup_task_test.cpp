#include "install/startup_task.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "install/install_test_fixture.h"
#include "platform/unicode_text.h"

namespace norvik::install {
namespace {

using testing::install_fixture;
using testing::strings;

constexpr const char* sid = "S-1-5-21-1004336348-1177238915-682003330-1001";
const std::filesystem::path tricky_exe = std::filesystem::path(u8"/opt/Tom & Jerry's K\u00e4se/norvik-client.exe");
const std::filesystem::path temp_file = std::filesystem::path("/tmp") / "norvik-client-task-4242.xml";

std::string golden() {
  std::ifstream in(NORVIK_INSTALL_TESTDATA "/startup_task_golden.xml", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class startup_task : public install_fixture {
 protected:
  startup_task() { env.exe = tricky_exe; }
};

TEST_F(startup_task, temporary_file_holds_the_definition_bytes) {
  // A file that cannot be deleted stays behind for inspection; the failed delete is ignored.
  fs.fail_on(platform::fake_files::op::remove, temp_file, "in use");
  ASSERT_TRUE(register_startup_task(ctx, sid, tricky_exe).has_value());
  auto written = fs.get(temp_file);
  ASSERT_TRUE(written.has_value());
  auto expected = golden();
  ASSERT_GT(expected.size(), 2u);
  EXPECT_EQ(*written, expected);
}

TEST_F(startup_task, definition_text_has_single_line_feeds_and_no_final_one) {
  auto text = startup_task_definition(sid, tricky_exe);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(platform::split_lines(text).size(), 22u);
  EXPECT_EQ(platform::utf16le_with_bom(text), golden());
}

TEST_F(startup_task, runs_schtasks_create_and_deletes_the_file) {
  ASSERT_TRUE(register_startup_task(ctx, sid, tricky_exe).has_value());
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0], (strings{"schtasks.exe", "/Create", "/TN", "NorvikClient", "/XML", path_text(temp_file), "/F"}));
  EXPECT_TRUE(procs.calls()[0].request.hidden);
  EXPECT_FALSE(fs.get(temp_file).has_value());
}

TEST_F(startup_task, a_failing_schtasks_is_the_result_and_the_file_is_still_deleted) {
  procs.push_exit(1, "", "ERROR: Access is denied.\r\n");
  EXPECT_EQ(register_startup_task(ctx, sid, tricky_exe),
            fail("schtasks exited with exit code: 1:  ERROR: Access is denied."));
  EXPECT_FALSE(fs.get(temp_file).has_value());
}

TEST_F(startup_task, an_unwritable_temporary_file_stops_before_schtasks) {
  fs.fail_on(platform::fake_files::op::write, temp_file, "Access is denied. (os error 5)");
  EXPECT_EQ(register_startup_task(ctx, sid, tricky_exe), fail("Access is denied. (os error 5)"));
  EXPECT_TRUE(procs.calls().empty());
}

TEST(executable_folder_text, falls_back_to_the_drive_root_without_a_parent) {
  EXPECT_EQ(executable_folder_text("norvik-client.exe"), "C:\\");
  EXPECT_EQ(executable_folder_text("/opt/norvik/norvik-client.exe"), "/opt/norvik");
}

}  // namespace
}  // namespace norvik::install
