// The system's process list: a Toolhelp snapshot, each process's full image path and session.
#include <windows.h>
// After windows.h.
#include <tlhelp32.h>

#include <iterator>

#include "platform/os_error.h"
#include "platform/processes.h"
#include "platform/unicode_text.h"
#include "platform/utf16_win.h"

namespace norvik::platform {
namespace {

std::filesystem::path image_of(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return {};
  wchar_t buffer[MAX_PATH * 4];
  DWORD size = static_cast<DWORD>(std::size(buffer));
  std::filesystem::path image;
  if (QueryFullProcessImageNameW(process, 0, buffer, &size)) image = std::wstring(buffer, size);
  CloseHandle(process);
  return image;
}

}  // namespace

result<std::vector<running_process>> list_running_processes() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return fail(last_os_error_text());
  std::vector<running_process> out;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    running_process p;
    p.pid = entry.th32ProcessID;
    DWORD session = 0;
    p.session = ProcessIdToSessionId(entry.th32ProcessID, &session) ? session : 0xFFFFFFFFu;
    p.image = image_of(entry.th32ProcessID);
    out.push_back(std::move(p));
  }
  CloseHandle(snapshot);
  return out;
}

bool same_image(const std::filesystem::path& a, const std::filesystem::path& b) {
  // NTFS names compare without regard to case.
  return to_lower(to_utf8(a.lexically_normal().wstring())) == to_lower(to_utf8(b.lexically_normal().wstring()));
}

}  // namespace norvik::platform
