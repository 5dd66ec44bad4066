// Processes through the Win32 process and token functions; a close request is WM_CLOSE to each
// visible top-level window of the process, as its close button would send.
#include <windows.h>

#include <memory>
#include <vector>

#include "lock/program_control.h"
#include "platform/unicode_text.h"

namespace norvik::lock {
namespace {

constexpr DWORD query_limited = 0x1000;  // PROCESS_QUERY_LIMITED_INFORMATION
constexpr DWORD longest_path = 32768;

// OpenProcess and OpenProcessToken report failure as null, not INVALID_HANDLE_VALUE, so null is
// the value to test for.
struct handle_closer {
  void operator()(HANDLE h) const {
    if (h != nullptr) CloseHandle(h);
  }
};
using unique_handle = std::unique_ptr<void, handle_closer>;

// Call this directly after the failed call: the code is read first because later system calls may
// replace it. Code 5 on an English system gives "Access is denied. (os error 5)".
std::string last_error_text() {
  DWORD code = GetLastError();
  wchar_t* text = nullptr;
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message(reinterpret_cast<const char16_t*>(text), length);
  if (text != nullptr) LocalFree(text);
  // System messages end in a line break, which would otherwise split the text from the code added
  // below.
  while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' || message.back() == u' '))
    message.pop_back();
  return platform::utf16_to_utf8(message) + " (os error " + std::to_string(code) + ")";
}

std::u16string image_path(HANDLE process) {
  std::vector<wchar_t> buffer(longest_path, L'\0');
  DWORD size = longest_path;
  // On entry size is the buffer's capacity, on return the number of characters without the
  // terminating null.
  if (!QueryFullProcessImageNameW(process, 0, buffer.data(), &size) || size == 0) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), size);
}

// The user a process runs as, as a copy of its SID; empty when it cannot be read.
std::vector<unsigned char> user_sid(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
  unique_handle token(raw);
  DWORD size = 0;
  // This call is expected to fail; it is made for the size it stores, which allocates the buffer
  // for the second call.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  auto* user = reinterpret_cast<TOKEN_USER*>(buffer.data());
  // The SID lies inside buffer, which goes away on return, so its bytes are copied out. That also
  // lets facts compare two users with a plain ==.
  DWORD length = GetLengthSid(user->User.Sid);
  auto* bytes = static_cast<unsigned char*>(user->User.Sid);
  return std::vector<unsigned char>(bytes, bytes + length);
}

// "C:\Windows\explorer.exe" gives "C:\Windows"; a path without a separator gives an empty folder,
// which same_path never matches.
std::u16string folder_of(std::u16string_view path) {
  auto separator = path.find_last_of(u"\\/");
  return std::u16string(separator == std::u16string_view::npos ? std::u16string_view() : path.substr(0, separator));
}

// Compares without case and without regard to locale. Testing a alone for emptiness is enough,
// since an empty b cannot equal a filled a.
bool same_path(const std::u16string& a, const std::u16string& b) {
  return !a.empty() && CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.c_str()), static_cast<int>(a.size()),
                                            reinterpret_cast<const wchar_t*>(b.c_str()), static_cast<int>(b.size()),
                                            TRUE) == CSTR_EQUAL;
}

// Directly in the Windows folder or its System32, where a standard user cannot put a file.
bool in_windows_folder(const std::u16string& path) {
  // The folder must match exactly, so a program in a subfolder of System32 does not count. Both
  // calls return 0 on failure and the needed size when the buffer is too short, hence the two
  // bounds on length.
  wchar_t buffer[MAX_PATH] = {};
  auto folder = folder_of(path);
  UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
  if (length > 0 && length < MAX_PATH && same_path(folder, std::u16string(reinterpret_cast<char16_t*>(buffer), length)))
    return true;
  length = GetSystemDirectoryW(buffer, MAX_PATH);
  return length > 0 && length < MAX_PATH &&
         same_path(folder, std::u16string(reinterpret_cast<char16_t*>(buffer), length));
}

struct close_search {
  DWORD pid;
  std::size_t asked = 0;
};

// Windows owned by another window, such as dialogs, are passed over. PostMessageW does not wait
// for an answer, so a hung program cannot block the host; asked counts requests posted, not
// windows closed. Returning TRUE keeps EnumWindows going to the remaining windows.
BOOL CALLBACK close_top_level(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<close_search*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->pid && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr) {
    if (PostMessageW(window, WM_CLOSE, 0, 0)) ++search->asked;
  }
  return TRUE;
}

class win32_program_control final : public program_control {
 public:
  std::optional<process_facts> facts(std::uint32_t pid) override {
    unique_handle process(OpenProcess(query_limited, FALSE, pid));
    if (!process) {
      // Access denied: the process exists but is not ours to look at (another user, or elevated).
      if (GetLastError() == ERROR_ACCESS_DENIED) return process_facts{};
      return std::nullopt;
    }
    DWORD exit_code = 0;
    // An ended process can still be opened while someone holds a handle to it, so a successful
    // OpenProcess does not prove that it runs.
    if (GetExitCodeProcess(process.get(), &exit_code) && exit_code != STILL_ACTIVE) return std::nullopt;
    process_facts facts;
    facts.program_path = image_path(process.get());
    auto theirs = user_sid(process.get());
    auto ours = user_sid(GetCurrentProcess());
    // Two failed reads would give two equal empty SIDs, so an unreadable user must not count as
    // the same one.
    facts.same_user = !theirs.empty() && theirs == ours;
    facts.system_file = in_windows_folder(facts.program_path);
    return facts;
  }

  std::uint32_t own_process_id() override { return GetCurrentProcessId(); }

  // GetCurrentProcess returns a pseudo handle that needs no closing. Using image_path here as in
  // facts gives both paths the same form for comparison.
  std::u16string own_program_path() override { return image_path(GetCurrentProcess()); }

  status ask_to_close(std::uint32_t pid) override {
    close_search search{pid};
    EnumWindows(close_top_level, reinterpret_cast<LPARAM>(&search));
    if (search.asked == 0) return fail("The program has no window to close.");
    return {};
  }

  status end(std::uint32_t pid) override {
    unique_handle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (!process) return fail(last_error_text());
    // The 1 becomes the exit code of the ended process. TerminateProcess returns before the
    // process is fully gone, so a caller that needs it gone has to wait.
    if (!TerminateProcess(process.get(), 1)) return fail(last_error_text());
    return {};
  }
};

}  // namespace

std::unique_ptr<program_control> make_system_program_control() { return std::make_unique<win32_program_control>(); }

}  // namespace norvik::lock
