#include <windows.h>

#include <string>
#include <vector>

#include "platform/utf16_win.h"
#include "platform/web_view_variables.h"

namespace norvik::platform {

void clear_web_view_variables() {
  std::vector<std::wstring> found;
  if (wchar_t* block = GetEnvironmentStringsW(); block != nullptr) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring_view text(entry);
      // Entries such as "=C:=C:\..." start with '=': they are the shell's drive folders, not variables.
      const std::size_t equals = text.find(L'=', 1);
      const std::wstring name(text.substr(0, equals));
      if (is_web_view_variable(to_utf8(name))) found.push_back(name);
    }
    FreeEnvironmentStringsW(block);
  }
  for (const std::wstring& name : found) SetEnvironmentVariableW(name.c_str(), nullptr);
}

}  // namespace norvik::platform
