// The Windows side of the tool store, for the stand-ins the Windows tests place beside the client:
// a locked file on the store, and the SIDs the system itself knows.
#include <windows.h>
// After windows.h:
#include <sddl.h>

#include <memory>

#include "install/tool_standins/tool_store.h"
#include "platform/unicode_text.h"

namespace norvik::tools {

namespace {

std::string sid_text(PSID sid) {
  LPWSTR text = nullptr;
  if (ConvertSidToStringSidW(sid, &text) == FALSE) return {};
  std::u16string units(reinterpret_cast<const char16_t*>(text));
  LocalFree(text);
  return platform::utf16_to_utf8(units);
}

}  // namespace

store_lock::store_lock() {
  const auto path = store_dir() / ".lock";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  OVERLAPPED at{};
  LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
  fd_ = reinterpret_cast<std::intptr_t>(file);
}

store_lock::~store_lock() {
  if (fd_ != -1) CloseHandle(reinterpret_cast<HANDLE>(fd_));
}

unsigned long process_id() { return GetCurrentProcessId(); }

std::string current_user_sid_text() {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == FALSE) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  auto buffer = std::make_unique<unsigned char[]>(size);
  std::string out;
  if (GetTokenInformation(token, TokenUser, buffer.get(), size, &size) != FALSE) {
    out = sid_text(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid);
  }
  CloseHandle(token);
  return out;
}

// The tests run everything in one session as one user, who is also the one at the desktop.
std::string console_user_sid_text() { return current_user_sid_text(); }

std::optional<std::string> account_sid_text(const std::string& account) {
  const std::u16string name = platform::utf8_to_utf16(account);
  DWORD sid_size = 0;
  DWORD domain_size = 0;
  SID_NAME_USE use{};
  LookupAccountNameW(nullptr, reinterpret_cast<LPCWSTR>(name.c_str()), nullptr, &sid_size, nullptr, &domain_size, &use);
  if (sid_size == 0) return std::nullopt;
  auto sid = std::make_unique<unsigned char[]>(sid_size);
  auto domain = std::make_unique<wchar_t[]>(domain_size + 1);
  if (LookupAccountNameW(nullptr, reinterpret_cast<LPCWSTR>(name.c_str()), sid.get(), &sid_size, domain.get(),
                         &domain_size, &use) == FALSE ||
      use != SidTypeUser) {
    return std::nullopt;
  }
  return sid_text(sid.get());
}

}  // namespace norvik::tools
