// What Windows sees of norvik-client.exe without running it: subsystem, version resource, manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host/core/names.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/utf16_win.h"

namespace norvik {
namespace {

std::filesystem::path client_exe() {
  return platform::real_environment().executable_path().value().parent_path() / "norvik-client.exe";
}

TEST(norvik_client_exe, is_a_gui_subsystem_program) {
  auto bytes = platform::real_files().read_whole(client_exe());
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  ASSERT_GT(bytes->size(), sizeof(IMAGE_DOS_HEADER));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes->data());
  ASSERT_LT(static_cast<std::size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64), bytes->size());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes->data() + dos->e_lfanew);
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

std::wstring version_string(const std::vector<char>& info, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || value == nullptr)
    return {};
  return std::wstring(value, length > 0 ? length - 1 : 0);
}

TEST(norvik_client_exe, version_resource_names_norvik_0_1_10_0) {
  auto path = client_exe().wstring();
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  auto product = platform::to_utf16(names::product_name);
  EXPECT_EQ(version_string(info, L"CompanyName"), product);
  EXPECT_EQ(version_string(info, L"FileDescription"), product);
  EXPECT_EQ(version_string(info, L"ProductName"), product);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, (0u << 16) | 1u);
  EXPECT_EQ(fixed->dwFileVersionLS, (10u << 16) | 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, (0u << 16) | 1u);
  EXPECT_EQ(fixed->dwProductVersionLS, (10u << 16) | 0u);
}

TEST(norvik_client_exe, manifest_asks_for_common_controls_6_without_elevation) {
  HMODULE exe =
      LoadLibraryExW(client_exe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(exe, nullptr);
  HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  HGLOBAL loaded = LoadResource(exe, found);
  std::string manifest(static_cast<const char*>(LockResource(loaded)), SizeofResource(exe, found));
  FreeLibrary(exe);
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  // Per-monitor DPI v2 and the Windows 10 entry, without which the system would scale the lock's
  // covers as bitmaps and never send WM_DPICHANGED.
  EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
  EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
  EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"), std::string::npos);
}

}  // namespace
}  // namespace norvik
