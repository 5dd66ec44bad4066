// Sessions through WTSEnumerateSessionsW; the account's SID by LookupAccountNameW and whether it is
// an administrator by its local account's privilege level (NetUserGetInfo).
#include <windows.h>

#include <lm.h>
#include <sddl.h>
#include <wtsapi32.h>

#include <string>

#include "install/session_watch.h"
#include "platform/os_error.h"
#include "platform/utf16_win.h"

namespace norvik::install {

namespace {

std::wstring session_text(DWORD session, WTS_INFO_CLASS what) {
  LPWSTR buffer = nullptr;
  DWORD bytes = 0;
  if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, what, &buffer, &bytes)) return {};
  std::wstring out = buffer != nullptr ? buffer : L"";
  WTSFreeMemory(buffer);
  return out;
}

std::string account_sid(const std::wstring& account) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sid_size = sizeof sid;
  wchar_t domain[256];
  DWORD domain_size = 256;
  SID_NAME_USE use{};
  if (!LookupAccountNameW(nullptr, account.c_str(), sid, &sid_size, domain, &domain_size, &use)) return {};
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::string out = platform::to_utf8(text);
  LocalFree(text);
  return out;
}

// A local account with the administrator privilege level; a domain account reads as not one.
bool is_administrator(const std::wstring& user) {
  LPBYTE buffer = nullptr;
  if (NetUserGetInfo(nullptr, user.c_str(), 1, &buffer) != NERR_Success || buffer == nullptr) return false;
  const bool admin = reinterpret_cast<USER_INFO_1*>(buffer)->usri1_priv == USER_PRIV_ADMIN;
  NetApiBufferFree(buffer);
  return admin;
}

class win_sessions final : public session_watch {
 public:
  result<std::vector<signed_in_account>> signed_in() override {
    PWTS_SESSION_INFOW sessions = nullptr;
    DWORD count = 0;
    if (!WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count)) {
      return fail(platform::last_os_error_text());
    }
    const DWORD console = WTSGetActiveConsoleSessionId();
    std::vector<signed_in_account> out;
    for (DWORD i = 0; i < count; ++i) {
      const DWORD id = sessions[i].SessionId;
      const std::wstring user = session_text(id, WTSUserName);
      if (user.empty()) continue;
      const std::wstring domain = session_text(id, WTSDomainName);
      const std::wstring account = domain.empty() ? user : domain + L"\\" + user;
      out.push_back({id, account_sid(account), platform::to_utf8(account),
                     id == console && sessions[i].State == WTSActive, is_administrator(user)});
    }
    WTSFreeMemory(sessions);
    return out;
  }
};

}  // namespace

session_watch& real_session_watch() {
  static win_sessions instance;
  return instance;
}

}  // namespace norvik::install
