// A tiny Windows console program for the tool runner's tests: it writes back the arguments it
// received, as both CommandLineToArgvW and the C runtime split them, so the tests can prove that
// each argument arrives unchanged.
//   stdout: each CommandLineToArgvW argument after the program, then "--crt--", then each C runtime
//           argument after the program; every item ends with a NUL byte.
//   stderr: "argc=<n>".
// A first argument "--exit=<n>" (decimal or 0x hex) sets the exit code; "--flood" first writes a
// lot to both streams, standard error first, so a reader that takes one stream after the other stalls.
// "--hang=<file>" starts a copy of itself that inherits the output streams and hangs, writes that
// copy's process id to the file, and hangs too (a tool that never ends, with a child holding its output).
// "--hang-child" only hangs.
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void write_all(HANDLE h, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr)) return;
    done += n;
  }
}

std::string to_utf8(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

void hang_with_a_child(const char* pid_file) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" --hang-child";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
    HANDLE file = CreateFileA(pid_file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    write_all(file, std::to_string(child.dwProcessId));
    CloseHandle(file);
  }
  Sleep(INFINITE);
}

int main(int argc, char** argv) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (argc > 1 && std::strncmp(argv[1], "--hang=", 7) == 0) hang_with_a_child(argv[1] + 7);
  if (argc > 1 && std::strcmp(argv[1], "--hang-child") == 0) Sleep(INFINITE);
  if (argc > 1 && std::strcmp(argv[1], "--flood") == 0) {
    write_all(err, std::string(300000, 'e'));
    write_all(out, std::string(500000, 'o'));
    write_all(err, std::string(200000, 'e'));
  }
  std::string text;
  int wide_count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wide_count);
  for (int i = 1; wide != nullptr && i < wide_count; ++i) text += to_utf8(wide[i]) + '\0';
  if (wide != nullptr) LocalFree(wide);
  text += std::string("--crt--") + '\0';
  for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + '\0';
  write_all(out, text);
  write_all(err, "argc=" + std::to_string(argc));
  if (argc > 1 && std::strncmp(argv[1], "--exit=", 7) == 0) {
    return static_cast<int>(std::strtoul(argv[1] + 7, nullptr, 0));
  }
  return 0;
}
