// The gate's facts asked of Windows itself: the process token's user and the machine-wide registry
// value. No tool is started, so nothing on the child's PATH or in their environment takes part.
#include <windows.h>

#include <sddl.h>

#include <vector>

#include "install/target_user.h"
#include "platform/os_error.h"
#include "platform/utf16_win.h"

namespace norvik::install {
namespace {

result<std::string> token_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return fail(platform::last_os_error_text());
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size == 0 ? sizeof(TOKEN_USER) : size);
  const BOOL got = GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size);
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (!got) return fail(platform::os_error_text(error));
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(user->User.Sid, &text)) return fail(platform::last_os_error_text());
  std::string sid = platform::to_utf8(text);
  LocalFree(text);
  return sid;
}

// Absent when the key or the value is missing; any other failure (access refused, a value that is
// not text) is an error, so the gate does not open on a value it could not read.
result<std::optional<std::string>> registry_target_user_sid() {
  const std::wstring key = platform::to_utf16(target_user_key.substr(target_user_key.find('\\') + 1));
  const std::wstring value = platform::to_utf16(target_user_value);
  DWORD size = 0;
  LSTATUS rc = RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size);
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return std::optional<std::string>{};
  if (rc == ERROR_UNSUPPORTED_TYPE) return fail(std::string(unparsable_sid_text));
  if (rc != ERROR_SUCCESS) return fail(platform::os_error_text(static_cast<std::uint32_t>(rc)));
  std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  rc = RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, data.data(), &size);
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return std::optional<std::string>{};
  if (rc != ERROR_SUCCESS) return fail(platform::os_error_text(static_cast<std::uint32_t>(rc)));
  data.resize(wcsnlen(data.c_str(), data.size()));
  return std::optional<std::string>{platform::to_utf8(data)};
}

}  // namespace

identity_facts os_identity_facts(platform::system& /*ctx*/) { return {registry_target_user_sid, token_user_sid}; }

}  // namespace norvik::install
