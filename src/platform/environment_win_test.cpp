// What the Win32 environment reports (under Wine in the cross build).
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/instance_mutex.h"
#include "platform/utf16_win.h"

namespace norvik::platform {
namespace {

TEST(win_environment, roaming_app_data_is_the_users_roaming_folder) {
  auto roaming = real_environment().roaming_app_data();
  ASSERT_TRUE(roaming.has_value()) << roaming.error();
  EXPECT_TRUE(roaming->is_absolute());
  EXPECT_EQ(roaming->filename(), "Roaming");
  EXPECT_EQ(roaming->parent_path().filename(), "AppData");
}

TEST(win_environment, program_data_follows_the_variable_with_a_fixed_fallback) {
  auto& env = real_environment();
  ASSERT_TRUE(SetEnvironmentVariableW(L"PROGRAMDATA", L"D:\\Machine \xB370"));
  EXPECT_EQ(env.program_data(), std::filesystem::path(L"D:\\Machine \xB370"));
  EXPECT_EQ(env.get("PROGRAMDATA"), "D:\\Machine \xEB\x8D\xB0");
  ASSERT_TRUE(SetEnvironmentVariableW(L"PROGRAMDATA", nullptr));
  EXPECT_EQ(env.program_data(), std::filesystem::path(L"C:\\ProgramData"));
  EXPECT_FALSE(env.get("PROGRAMDATA").has_value());
}

TEST(win_environment, executable_and_tool_folders) {
  auto& env = real_environment();
  auto exe = env.executable_path().value();
  EXPECT_EQ(exe.filename(), "norvik_platform_test.exe");
  auto dirs = env.tool_search_dirs();
  ASSERT_GE(dirs.size(), 3u);
  EXPECT_EQ(dirs[0], exe.parent_path());
  wchar_t system_dir[MAX_PATH] = {};
  GetSystemDirectoryW(system_dir, MAX_PATH);
  EXPECT_EQ(dirs[1], std::filesystem::path(system_dir));
  for (const auto& dir : dirs) EXPECT_TRUE(dir.is_absolute()) << dir.string();
  auto args = env.arguments();
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args[0].find("platform_test"), std::string::npos);
}

TEST(utf16, round_trips_and_replaces_invalid_input) {
  EXPECT_EQ(to_utf16("\xEC\x9E\xA0 a"), L"\xC7A0 a");
  EXPECT_EQ(to_utf8(L"\xC7A0 a"), "\xEC\x9E\xA0 a");
  EXPECT_EQ(to_utf8(std::wstring(L"\xD83D\xDD12")), "\xF0\x9F\x94\x92");
  EXPECT_EQ(to_utf16("a\xFF"), std::wstring(L"a\xFFFD"));
  EXPECT_EQ(to_utf16(""), L"");
}

TEST(win_instance_mutex, lives_in_the_session_namespace) {
  std::string name = "NorvikScopeTest" + std::to_string(GetCurrentProcessId());
  ASSERT_EQ(claim_single_instance("Local\\" + name), instance_claim::acquired);
  HANDLE local = OpenMutexW(SYNCHRONIZE, FALSE, to_utf16("Local\\" + name).c_str());
  EXPECT_NE(local, nullptr);
  if (local != nullptr) CloseHandle(local);
  HANDLE global = OpenMutexW(SYNCHRONIZE, FALSE, to_utf16("Global\\" + name).c_str());
  EXPECT_EQ(global, nullptr);
  if (global != nullptr) CloseHandle(global);
}

}  // namespace
}  // namespace norvik::platform
