// The liveness channel on Windows: a named pipe. Its DACL lets SYSTEM and the target user in; the
// service then reads the connected process with GetNamedPipeClientProcessId and its full image path,
// which the child cannot forge.
#include <windows.h>
// after windows.h
#include <sddl.h>

#include <cstddef>
#include <thread>

#include "host/core/names.h"
#include "install/liveness_channel.h"
#include "install/liveness_protocol.h"
#include "platform/os_error.h"
#include "platform/utf16_win.h"

namespace norvik::install {
namespace {

constexpr DWORD buffer_size = 4096;
constexpr DWORD reply_wait_ms = 5000;

std::filesystem::path image_of(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return {};
  wchar_t path[32768];
  DWORD size = static_cast<DWORD>(std::size(path));
  std::filesystem::path image;
  if (QueryFullProcessImageNameW(process, 0, path, &size)) image = std::filesystem::path(std::wstring(path, size));
  CloseHandle(process);
  return image;
}

// Lines of at most `limit` bytes from a pipe handle; a longer one ends the connection.
class line_reader {
 public:
  line_reader(HANDLE pipe, std::size_t limit) : pipe_(pipe), limit_(limit) {}
  result<std::string> next() {
    for (;;) {
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      if (buffer_.size() > limit_) return fail("Liveness line too long.");
      char chunk[1024];
      DWORD got = 0;
      if (!ReadFile(pipe_, chunk, sizeof chunk, &got, nullptr) || got == 0) return fail(platform::last_os_error_text());
      buffer_.append(chunk, got);
    }
  }

 private:
  HANDLE pipe_;
  std::size_t limit_;
  std::string buffer_;
};

bool write_all(HANDLE pipe, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

void serve(HANDLE pipe, channel_handler& handler) {
  channel_peer peer;
  ULONG pid = 0;
  if (GetNamedPipeClientProcessId(pipe, &pid) && pid != 0) {
    peer.pid = pid;
    DWORD session = 0;
    if (ProcessIdToSessionId(pid, &session)) peer.session = session;
    peer.image = image_of(pid);
  }
  if (peer.pid != 0 && handler.admit(peer)) {
    line_reader reader(pipe, liveness_line_limit);
    for (auto line = reader.next(); line; line = reader.next()) {
      if (auto reply = handler.on_line(peer, *line); reply && !write_all(pipe, *reply + "\n")) break;
    }
    handler.closed(peer);
  }
  DisconnectNamedPipe(pipe);
  CloseHandle(pipe);
}

class pipe_server final : public liveness_server {
 public:
  pipe_server(std::wstring name, std::wstring sddl) : name_(std::move(name)), sddl_(std::move(sddl)) {}

  status start(channel_handler& handler) override {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl_.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
      return fail("Could not build the liveness pipe's DACL: " + platform::last_os_error_text());
    }
    descriptor_ = descriptor;
    // The first instance is made here, so a pipe of that name someone else made first is an error.
    HANDLE first = make_instance(true);
    if (first == INVALID_HANDLE_VALUE)
      return fail("Could not open the liveness pipe: " + platform::last_os_error_text());
    std::thread([this, first, &handler] {
      for (HANDLE pipe = first; pipe != INVALID_HANDLE_VALUE; pipe = make_instance(false)) {
        if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
          std::thread(serve, pipe, std::ref(handler)).detach();
        } else {
          CloseHandle(pipe);
        }
      }
    }).detach();
    return {};
  }

 private:
  HANDLE make_instance(bool first) {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
    DWORD open_mode = PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    return CreateNamedPipeW(name_.c_str(), open_mode,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                            PIPE_UNLIMITED_INSTANCES, buffer_size, buffer_size, 0, &attributes);
  }

  std::wstring name_;
  std::wstring sddl_;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;  // kept for the server's life
};

class pipe_link final : public service_link {
 public:
  explicit pipe_link(HANDLE pipe) : pipe_(pipe), reader_(pipe, liveness_reply_limit) {}
  ~pipe_link() override { CloseHandle(pipe_); }
  status send_line(std::string_view line) override {
    if (!write_all(pipe_, std::string(line) + "\n")) return fail(platform::last_os_error_text());
    return {};
  }
  result<std::string> read_line() override { return reader_.next(); }

 private:
  HANDLE pipe_;
  line_reader reader_;
};

}  // namespace

std::string liveness_address(const std::filesystem::path& /*service_folder*/) {
  return std::string(names::liveness_pipe_name);
}

std::unique_ptr<liveness_server> make_liveness_server(const std::string& address,
                                                      const std::optional<std::string>& user_sid) {
  // Protected DACL: SYSTEM full; the target user (or, with none recorded, interactive users) read and write.
  std::wstring sddl =
      L"D:P(A;;GA;;;SY)(A;;GRGW;;;" + (user_sid ? platform::to_utf16(*user_sid) : std::wstring(L"IU")) + L")";
  return std::make_unique<pipe_server>(platform::to_utf16(address), sddl);
}

result<std::unique_ptr<service_link>> connect_service_link(const std::string& address, bool require_service) {
  const std::wstring name = platform::to_utf16(address);
  if (!WaitNamedPipeW(name.c_str(), reply_wait_ms))
    return fail("Could not reach the watchdog: " + platform::last_os_error_text());
  // SECURITY_IDENTIFICATION: the listener may learn who connects but not act as the child.
  HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return fail("Could not reach the watchdog: " + platform::last_os_error_text());
  if (require_service) {
    ULONG server = 0;
    DWORD session = 1;
    if (!GetNamedPipeServerProcessId(pipe, &server) || !ProcessIdToSessionId(server, &session) || session != 0) {
      CloseHandle(pipe);
      return fail("The liveness channel is not the watchdog's.");
    }
  }
  return std::unique_ptr<service_link>(std::make_unique<pipe_link>(pipe));
}

}  // namespace norvik::install
