// What the Win32 environment reports (under Wine in the cross build).
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/instance_mutex.h"
#include "platform/scoped_variable_win.h"
#include "platform/utf16_win.h"

namespace norvik::platform {
namespace {

// Only the last two folder names are compared, because the part above them depends on the user
// running the test.
TEST(win_environment, roaming_app_data_is_the_users_roaming_folder) {
  auto roaming = real_environment().roaming_app_data();
  ASSERT_TRUE(roaming.has_value()) << roaming.error();
  EXPECT_TRUE(roaming->is_absolute());
  EXPECT_EQ(roaming->filename(), "Roaming");
  EXPECT_EQ(roaming->parent_path().filename(), "AppData");
}

// Asks the shell directly, so the expected value does not come from the code under test. A failed
// lookup gives an empty path, which the caller must rule out before comparing.
std::filesystem::path known_program_data() {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &raw);
  std::filesystem::path path = SUCCEEDED(hr) ? std::filesystem::path(std::wstring{raw}) : std::filesystem::path{};
  CoTaskMemFree(raw);
  return path;
}

// The child sets PROGRAMDATA (setx, or their own environment for the client) to a folder they
// control; the machine data root must stay the OS's folder.
TEST(win_environment, program_data_is_the_known_folder_whatever_the_child_sets) {
  auto& env = real_environment();
  const auto known = known_program_data();
  ASSERT_FALSE(known.empty());
  ASSERT_TRUE(known.is_absolute()) << known.string();
  const testing::scoped_variable child_value(L"PROGRAMDATA", nullptr);
  // Each row holds the same text twice: UTF-16 to set the variable and UTF-8 to compare with what
  // get returns. U+B370, for example, must come back as the bytes EB 8D B0.
  struct row {
    const wchar_t* value;
    const char* utf8;
  } rows[] = {
      {L"C:\\users\\kid\\x \xB370", "C:\\users\\kid\\x \xEB\x8D\xB0"},
      {L"D:\\", "D:\\"},
      {L"relative\\folder", "relative\\folder"},
      {L"", ""},
  };
  for (const auto& r : rows) {
    ASSERT_TRUE(child_value.set(r.value));
    // The fallback text keeps a missing variable apart from one that is set but empty, which the
    // last row needs.
    EXPECT_EQ(env.get("PROGRAMDATA").value_or("(unset)"), r.utf8);  // the variable is really set
    EXPECT_EQ(env.program_data(), known) << "followed PROGRAMDATA=" << r.utf8;
  }
  // Null removes the variable, unlike the empty string in the last row, so get must now report no
  // value at all.
  ASSERT_TRUE(child_value.set(nullptr));
  EXPECT_EQ(env.program_data(), known);
  EXPECT_FALSE(env.get("PROGRAMDATA").has_value());
}

TEST(win_environment, executable_and_tool_folders) {
  auto& env = real_environment();
  auto exe = env.executable_path().value();
  EXPECT_EQ(exe.filename(), "norvik_platform_test.exe");
  // The expected system folder is read before SystemRoot is changed below, so the override cannot
  // affect it.
  wchar_t system_dir[MAX_PATH] = {};
  GetSystemDirectoryW(system_dir, MAX_PATH);
  const std::filesystem::path system(system_dir);
  // The child sets PATH (and SystemRoot, windir) for their own processes: none of it is searched.
  const testing::scoped_variable path_value(L"PATH", L"C:\\users\\kid\\tools;C:\\windows\\system32");
  const testing::scoped_variable root_value(L"SystemRoot", L"C:\\users\\kid");
  const auto dirs = env.tool_search_dirs();
  // The exact count matters: a single folder taken from PATH would make a fourth entry. Stopping
  // here also keeps the indexing below within the vector.
  ASSERT_EQ(dirs.size(), 3u);
  EXPECT_EQ(dirs[0], exe.parent_path());
  EXPECT_EQ(dirs[1], system);
  EXPECT_EQ(dirs[2], system / "WindowsPowerShell" / "v1.0");
  auto args = env.arguments();
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args[0].find("platform_test"), std::string::npos);
}

// Covers a three-byte character in both directions, a surrogate pair that must become one
// four-byte sequence (U+1F512), and the empty string. The byte FF never occurs in valid UTF-8, so
// it must become U+FFFD while the letter before it survives.
TEST(utf16, round_trips_and_replaces_invalid_input) {
  EXPECT_EQ(to_utf16("\xEC\x9E\xA0 a"), L"\xC7A0 a");
  EXPECT_EQ(to_utf8(L"\xC7A0 a"), "\xEC\x9E\xA0 a");
  EXPECT_EQ(to_utf8(std::wstring(L"\xD83D\xDD12")), "\xF0\x9F\x94\x92");
  EXPECT_EQ(to_utf16("a\xFF"), std::wstring(L"a\xFFFD"));
  EXPECT_EQ(to_utf16(""), L"");
}

TEST(win_instance_mutex, lives_in_the_session_namespace) {
  // The process id keeps test runs at the same time from claiming each other's name.
  std::string name = "NorvikScopeTest" + std::to_string(GetCurrentProcessId());
  ASSERT_EQ(claim_single_instance("Local\\" + name), instance_claim::acquired);
  HANDLE local = OpenMutexW(SYNCHRONIZE, FALSE, to_utf16("Local\\" + name).c_str());
  // A non-fatal check, so the test goes on to close the handle and look in the other namespace.
  EXPECT_NE(local, nullptr);
  if (local != nullptr) CloseHandle(local);
  // Opening, unlike creating, finds only a mutex that already exists, so null here shows that the
  // claim did not reach the machine-wide namespace.
  HANDLE global = OpenMutexW(SYNCHRONIZE, FALSE, to_utf16("Global\\" + name).c_str());
  EXPECT_EQ(global, nullptr);
  if (global != nullptr) CloseHandle(global);
}

}  // namespace
}  // namespace norvik::platform
