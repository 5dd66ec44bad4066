// Win32 files through the wide APIs. Appends use FILE_APPEND_DATA only, so each write lands at the end
// even while another process appends to the same log.
#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/temp_name.h"

namespace norvik::platform {

namespace {

std::atomic<std::uint64_t> temp_counter{0};

class handle {
 public:
  explicit handle(HANDLE h) : h_(h) {}
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;
  ~handle() { close_now(); }
  HANDLE get() const { return h_; }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  status close_now() {
    if (h_ == INVALID_HANDLE_VALUE) return {};
    BOOL closed = CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    if (!closed) return fail(last_os_error_text());
    return {};
  }

 private:
  HANDLE h_;
};

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

status write_all(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) return fail(last_os_error_text());
    bytes.remove_prefix(written);
  }
  return {};
}

status fill_and_flush(const std::filesystem::path& temp, std::string_view bytes) {
  handle h(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.ok()) return fail(last_os_error_text());
  if (auto written = write_all(h.get(), bytes); !written) return written;
  if (!FlushFileBuffers(h.get())) return fail(last_os_error_text());
  return h.close_now();
}

class win_files : public files {
 public:
  result<std::string> read_whole(const std::filesystem::path& path) override {
    return read_prefix(path, std::string::npos);
  }

  result<std::string> read_prefix(const std::filesystem::path& path, std::size_t limit) override {
    handle h(
        CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.ok()) return fail(last_os_error_text());
    std::string out;
    char buffer[65536];
    while (out.size() < limit) {
      DWORD n = 0;
      const auto want = static_cast<DWORD>(std::min<std::size_t>(sizeof buffer, limit - out.size()));
      if (!ReadFile(h.get(), buffer, want, &n, nullptr)) return fail(last_os_error_text());
      if (n == 0) break;
      out.append(buffer, n);
    }
    return out;
  }

  status write_whole(const std::filesystem::path& path, std::string_view bytes) override {
    auto temp = temp_sibling(path, GetCurrentProcessId(), temp_counter++);
    auto filled = fill_and_flush(temp, bytes);
    if (filled && !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      filled = fail(last_os_error_text());
    }
    if (!filled) DeleteFileW(temp.c_str());
    return filled;
  }

  status append(const std::filesystem::path& path, std::string_view bytes) override {
    handle h(
        CreateFileW(path.c_str(), FILE_APPEND_DATA, share_all, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.ok()) return fail(last_os_error_text());
    if (auto written = write_all(h.get(), bytes); !written) return written;
    return h.close_now();
  }

  bool exists(const std::filesystem::path& path) override {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  status create_directories(const std::filesystem::path& path) override {
    std::filesystem::path so_far;
    for (const auto& part : path) {
      so_far /= part;
      if (!so_far.has_relative_path() || part == L"." || part == L"..") continue;  // root or navigation
      if (CreateDirectoryW(so_far.c_str(), nullptr)) continue;
      DWORD error = GetLastError();
      DWORD attributes = GetFileAttributesW(so_far.c_str());
      bool is_folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
      if (error == ERROR_ALREADY_EXISTS && is_folder) continue;
      if (error == ERROR_ACCESS_DENIED && is_folder) continue;  // e.g. a drive root's parent
      return fail(os_error_text(error));
    }
    return {};
  }

  status remove(const std::filesystem::path& path) override {
    if (DeleteFileW(path.c_str())) return {};
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return fail(os_error_text(error));
  }
};

}  // namespace

files& real_files() {
  static win_files instance;
  return instance;
}

}  // namespace norvik::platform
