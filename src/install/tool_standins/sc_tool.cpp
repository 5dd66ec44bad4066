// Stand-in for sc.exe under Wine, placed over the prefix's own: records every call in
// "sc_calls.txt" (the arguments, tab-separated, one call a line), since Wine's sc accepts "sdset"
// without storing anything, then hands the call to Wine's built-in sc (chosen over this file by the
// DLL override in its environment) and ends with its exit code.
#include <windows.h>

#include <string>

#include "install/tool_standins/tool_store.h"

using namespace norvik::tools;

int main(int argc, char** argv) {
  auto args = args_of(argc, argv);
  {
    store_lock lock;
    std::string call;
    for (const auto& arg : args) call += (call.empty() ? "" : "\t") + arg;
    auto calls = store_dir() / "sc_calls.txt";
    (void)write_file(calls, read_file(calls).value_or("") + call + "\n");
  }
  // The same command line after the program name, so every argument reaches the real tool unchanged.
  std::wstring line = GetCommandLineW();
  std::size_t rest = 0;
  if (!line.empty() && line[0] == L'"') {
    rest = line.find(L'"', 1);
    rest = rest == std::wstring::npos ? line.size() : rest + 1;
  } else {
    rest = line.find(L' ');
    if (rest == std::wstring::npos) rest = line.size();
  }
  wchar_t system_dir[MAX_PATH];
  GetSystemDirectoryW(system_dir, MAX_PATH);
  const std::wstring real = std::wstring(system_dir) + L"\\sc.exe";
  std::wstring command = L"\"" + real + L"\"" + line.substr(rest);
  SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"sc.exe=b");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(real.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(code);
}
