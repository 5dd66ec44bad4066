// The client's gate under Wine asks Windows itself: the registry value and the process token. A
// powershell.exe and a reg.exe the child puts on their PATH take no part in it.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "install/target_user.h"
#include "platform/environment.h"
#include "platform/platform_test_support.h"
#include "platform/scoped_variable_win.h"
#include "platform/utf16_win.h"

namespace norvik::install {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t norvik_key[] = L"Software\\Norvik";
constexpr wchar_t sid_value[] = L"TargetUserSid";

// HKLM\Software\Norvik as a test wants it, put back as it was afterwards.
class scoped_target_value {
 public:
  scoped_target_value() {
    HKEY key = nullptr;
    key_existed_ = RegOpenKeyExW(HKEY_LOCAL_MACHINE, norvik_key, 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (key_existed_) {
      wchar_t data[512] = {};
      DWORD size = sizeof data;
      DWORD type = 0;
      if (RegQueryValueExW(key, sid_value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS &&
          type == REG_SZ) {
        saved_ = std::wstring(data);
      }
      RegCloseKey(key);
    }
  }
  scoped_target_value(const scoped_target_value&) = delete;
  scoped_target_value& operator=(const scoped_target_value&) = delete;
  ~scoped_target_value() {
    if (!key_existed_) {
      RegDeleteKeyW(HKEY_LOCAL_MACHINE, norvik_key);
    } else if (saved_) {
      set_text(*saved_);
    } else {
      remove();
    }
  }

  bool set_text(const std::wstring& text) const {
    return RegSetKeyValueW(HKEY_LOCAL_MACHINE, norvik_key, sid_value, REG_SZ, text.c_str(),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  bool set_number(DWORD number) const {
    return RegSetKeyValueW(HKEY_LOCAL_MACHINE, norvik_key, sid_value, REG_DWORD, &number, sizeof number) ==
           ERROR_SUCCESS;
  }
  void remove() const { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, norvik_key, sid_value); }

 private:
  bool key_existed_ = false;
  std::optional<std::wstring> saved_;
};

std::string with_last_digit_changed(std::string sid) {
  sid.back() = sid.back() == '1' ? '2' : '1';
  return sid;
}

TEST(target_user_identity_win, the_current_user_is_the_tokens_sid) {
  auto ctx = platform::testing::real_system();
  auto sid = os_identity_facts(ctx).current_sid();
  ASSERT_TRUE(sid) << sid.error();
  EXPECT_TRUE(validate_sid(*sid)) << *sid;
  EXPECT_TRUE(sid->starts_with("S-1-5-")) << *sid;
}

// The child's PATH leads to their own powershell.exe and reg.exe (here the echo tool, which answers
// its arguments, never a SID, and exits 0): had either been started, the absent value would read as
// unparsable and the child's own SID as a mismatch.
TEST(target_user_identity_win, the_gate_reads_in_process_whatever_lies_on_the_childs_path) {
  auto ctx = platform::testing::real_system();
  const auto me = os_identity_facts(ctx).current_sid();
  ASSERT_TRUE(me) << me.error();

  platform::testing::temp_folder kid_tools;
  const auto echo = platform::real_environment().executable_path().value().parent_path() / "norvik-echo-args.exe";
  ASSERT_TRUE(fs::exists(echo)) << echo.string();
  const auto planted_powershell = kid_tools.path() / "powershell.exe";
  fs::copy_file(echo, planted_powershell);
  fs::copy_file(echo, kid_tools.path() / "reg.exe");
  const std::wstring path = kid_tools.path().wstring() + L";" + platform::testing::variable(L"PATH").value_or(L"");
  const platform::testing::scoped_variable child_path(L"PATH", path.c_str());
  const platform::testing::scoped_variable profiler(L"COR_ENABLE_PROFILING", L"1");

  scoped_target_value target;
  std::string lower = *me;
  lower[0] = 's';
  struct row {
    std::function<bool()> arrange;
    result<bool> gate;
  } rows[] = {
      {[&] {
         target.remove();
         return true;
       },
       true},
      {[&] { return target.set_text(platform::to_utf16(*me)); }, true},
      {[&] { return target.set_text(platform::to_utf16(with_last_digit_changed(*me))); }, false},
      {[&] { return target.set_text(platform::to_utf16(*me + "0")); }, false},
      {[&] { return target.set_text(L""); }, fail("Target Windows user SID is invalid.")},
      {[&] { return target.set_text(platform::to_utf16(lower)); }, fail("Target Windows user SID is invalid.")},
      {[&] { return target.set_number(1001); }, fail("Target Windows user SID registry value could not be parsed.")},
  };
  int n = 0;
  for (const auto& r : rows) {
    ASSERT_TRUE(r.arrange()) << "row " << n << ": could not write HKLM\\Software\\Norvik";
    EXPECT_EQ(is_target_user(ctx), r.gate) << "row " << n;
    ++n;
  }
}

}  // namespace
}  // namespace norvik::install
