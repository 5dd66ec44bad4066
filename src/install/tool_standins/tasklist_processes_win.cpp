#include <windows.h>
// After windows.h:
#include <tlhelp32.h>

#include "install/tool_standins/tasklist_processes.h"
#include "platform/unicode_text.h"

namespace norvik::tools {

std::vector<process> running_processes() {
  std::vector<process> out;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return out;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more != FALSE; more = Process32NextW(snapshot, &entry)) {
    out.push_back({platform::utf16_to_utf8(reinterpret_cast<const char16_t*>(entry.szExeFile)),
                   static_cast<long>(entry.th32ProcessID)});
  }
  CloseHandle(snapshot);
  return out;
}

}  // namespace norvik::tools
