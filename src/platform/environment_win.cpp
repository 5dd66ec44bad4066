/*
 * Answers questions about the running Windows process and machine by calling Win32 directly.
 * Strings cross the API boundary as UTF-16 and leave as UTF-8, while folders leave as paths.
 * Lookups either return a result carrying the OS error text or fall back to a fixed path,
 * depending on the method's return type. The class has no fields, so nothing is cached and each
 * call asks the OS again through the one shared instance.
 */
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <chrono>

#include "platform/environment.h"
#include "platform/os_error.h"
#include "platform/utf16_win.h"

namespace norvik::platform {

namespace {

// The first call only measures: it returns the size with the terminator, so a value of three
// characters gives 4. The second call returns the length without it, 3, and the resize drops the
// spare character.
std::optional<std::wstring> wide_var(const wchar_t* name) {
  DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  value.resize(length);
  return value;
}

std::filesystem::path folder_from(UINT (*getter)(wchar_t*, UINT)) {
  wchar_t buffer[MAX_PATH + 1] = {};
  UINT length = getter(buffer, MAX_PATH + 1);
  // When the buffer is too small, these getters return the size they need instead of a length, so
  // a number above MAX_PATH means the buffer holds no usable path.
  if (length == 0 || length > MAX_PATH) return {};
  return std::filesystem::path(std::wstring(buffer, length));
}

result<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &raw);
  if (FAILED(hr)) {
    // The shell requires the pointer to be freed whether or not the call succeeded; CoTaskMemFree
    // accepts null.
    CoTaskMemFree(raw);
    return fail(os_error_text(static_cast<std::uint32_t>(hr)));
  }
  std::filesystem::path path(std::wstring{raw});
  CoTaskMemFree(raw);
  return path;
}

// GetSystemDirectoryW uses the WINAPI calling convention, which on 32-bit x86 does not match the
// plain function pointer that folder_from takes.
UINT system_dir(wchar_t* buffer, UINT size) { return GetSystemDirectoryW(buffer, size); }

class win_environment : public environment {
 public:
  std::optional<std::string> get(std::string_view name) override {
    auto value = wide_var(to_utf16(name).c_str());
    if (!value) return std::nullopt;
    return to_utf8(*value);
  }

  result<std::filesystem::path> roaming_app_data() override { return known_folder(FOLDERID_RoamingAppData); }

  // Asked of the OS, never of the environment: a standard user can set PROGRAMDATA for their own
  // processes and so point the enrolment marker and the pause file at a folder they control.
  std::filesystem::path program_data() override {
    auto folder = known_folder(FOLDERID_ProgramData);
    // The return type has no room for an error, so a failed lookup turns into this fixed path and
    // the caller cannot tell.
    if (!folder || folder->empty()) return std::filesystem::path(L"C:\\ProgramData");
    return *folder;
  }

  result<std::filesystem::path> executable_path() override {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) return fail(last_os_error_text());
      // A truncated path fills the buffer and returns its full size, so only a smaller length
      // proves that the path is complete. Otherwise the buffer doubles, 260 to 520 and so on, and
      // the call is repeated.
      if (length < buffer.size()) {
        buffer.resize(length);
        return std::filesystem::path(buffer);
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  std::vector<std::filesystem::path> tool_search_dirs() override {
    std::vector<std::filesystem::path> dirs;
    if (auto exe = executable_path()) dirs.push_back(exe->parent_path());
    // The system folder as the OS knows it: PATH, SystemRoot and windir are the child's to set.
    auto system = known_folder(FOLDERID_System);
    // An absolute known folder wins; a failed, empty or relative one leads to GetSystemDirectoryW.
    // If that fails too, the path is empty and both system entries are left out.
    std::filesystem::path system_folder = system && system->is_absolute() ? *system : folder_from(system_dir);
    if (!system_folder.empty()) {
      dirs.push_back(system_folder);
      dirs.push_back(system_folder / L"WindowsPowerShell" / L"v1.0");
    }
    return dirs;
  }

  std::filesystem::path system_tools_dir() override {
    auto folder = known_folder(FOLDERID_System);
    if (!folder || folder->empty()) return std::filesystem::path(L"C:\\Windows\\System32");
    return *folder;
  }

  std::filesystem::path temp_dir() override {
    wchar_t buffer[MAX_PATH + 2] = {};
    DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
    // The longest result is MAX_PATH + 1 characters, which with its terminator exactly fills the
    // buffer. A larger number is a required size.
    if (length == 0 || length > MAX_PATH + 1) return std::filesystem::path(L"C:\\Windows\\Temp");
    return std::filesystem::path(std::wstring(buffer, length));
  }

  std::uint32_t process_id() override { return GetCurrentProcessId(); }

  std::uint64_t unix_seconds() override {
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A clock set before 1970 gives a negative count, which the unsigned cast would turn into a
    // huge time.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
  }

  std::vector<std::string> arguments() override {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (argv == nullptr) return args;
    for (int i = 0; i < count; ++i) args.push_back(to_utf8(argv[i]));
    // The pointers and their strings share one block, so a single LocalFree releases them, and
    // only after the loop has converted each one.
    LocalFree(argv);
    return args;
  }

  result<std::string> hardware_identity() override {
    // The 64-bit view: a 32-bit view of the key has no such value on some systems.
    wchar_t value[128];
    // The size is in bytes, not characters. RegGetValueW also ensures that the string is
    // terminated, which the conversion below relies on.
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                                        RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size);
    // Registry calls return their error code directly, so the text is built from status and not
    // from the last error.
    if (status != ERROR_SUCCESS) return fail("MachineGuid: " + os_error_text(static_cast<std::uint32_t>(status)));
    return to_utf8(value);
  }
};

}  // namespace

environment& real_environment() {
  static win_environment instance;
  return instance;
}

}  // namespace norvik::platform
