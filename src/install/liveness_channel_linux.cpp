// The liveness channel on Linux: a Unix stream socket. The service reads its peer with SO_PEERCRED
// and the peer's executable through /proc/<pid>/exe, which only the kernel fills in.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <thread>

#include "host/core/names.h"
#include "install/liveness_channel.h"
#include "install/liveness_protocol.h"

namespace norvik::install {
namespace {

constexpr int reply_wait_seconds = 5;

std::string errno_text() { return std::strerror(errno); }

result<sockaddr_un> address_of(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) return fail("Liveness socket path is too long.");
  std::memcpy(addr.sun_path, path.data(), path.size());
  return addr;
}

std::optional<ucred> peer_of(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  return cred;
}

// Lines of at most `limit` bytes; a longer one ends the connection.
class line_reader {
 public:
  line_reader(int fd, std::size_t limit) : fd_(fd), limit_(limit) {}
  result<std::string> next() {
    for (;;) {
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      if (buffer_.size() > limit_) return fail("Liveness line too long.");
      char chunk[1024];
      auto got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return fail(got == 0 ? std::string("Liveness channel closed.") : errno_text());
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  int fd_;
  std::size_t limit_;
  std::string buffer_;
};

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void serve(int fd, channel_handler& handler) {
  channel_peer peer;
  if (auto cred = peer_of(fd)) {
    peer.pid = static_cast<std::uint32_t>(cred->pid);
    peer.session = cred->uid;
    std::error_code ec;
    auto image = std::filesystem::read_symlink("/proc/" + std::to_string(cred->pid) + "/exe", ec);
    if (!ec) peer.image = image;
  }
  if (peer.pid != 0 && handler.admit(peer)) {
    line_reader reader(fd, liveness_line_limit);
    for (auto line = reader.next(); line; line = reader.next()) {
      if (auto reply = handler.on_line(peer, *line); reply && !send_all(fd, *reply + "\n")) break;
    }
    handler.closed(peer);
  }
  ::close(fd);
}

class socket_server final : public liveness_server {
 public:
  explicit socket_server(std::string path) : path_(std::move(path)) {}

  status start(channel_handler& handler) override {
    auto addr = address_of(path_);
    if (!addr) return fail(addr.error());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(errno_text());
    ::unlink(path_.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) != 0 ||
        // Anyone may connect: admission is by the peer's process, checked on every connection.
        ::chmod(path_.c_str(), 0666) != 0 || ::listen(fd, 16) != 0) {
      auto why = errno_text();
      ::close(fd);
      return fail("Could not open the liveness socket: " + why);
    }
    std::thread([fd, &handler] {
      for (;;) {
        int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          return;
        }
        std::thread(serve, peer, std::ref(handler)).detach();
      }
    }).detach();
    return {};
  }

 private:
  std::string path_;
};

class socket_link final : public service_link {
 public:
  explicit socket_link(int fd) : fd_(fd), reader_(fd, liveness_reply_limit) {}
  ~socket_link() override { ::close(fd_); }
  status send_line(std::string_view line) override {
    if (!send_all(fd_, std::string(line) + "\n")) return fail(errno_text());
    return {};
  }
  result<std::string> read_line() override { return reader_.next(); }

 private:
  int fd_;
  line_reader reader_;
};

}  // namespace

std::string liveness_address(const std::filesystem::path& service_folder) {
  return (service_folder / names::liveness_socket_file).string();
}

std::unique_ptr<liveness_server> make_liveness_server(const std::string& address,
                                                      const std::optional<std::string>& /*user_sid*/) {
  return std::make_unique<socket_server>(address);
}

result<std::unique_ptr<service_link>> connect_service_link(const std::string& address, bool require_service) {
  auto addr = address_of(address);
  if (!addr) return fail(addr.error());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(errno_text());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) != 0) {
    auto why = errno_text();
    ::close(fd);
    return fail("Could not reach the watchdog: " + why);
  }
  if (require_service) {
    auto cred = peer_of(fd);
    if (!cred || cred->uid != 0) {
      ::close(fd);
      return fail("The liveness channel is not the watchdog's.");
    }
  }
  timeval wait{reply_wait_seconds, 0};
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  return std::unique_ptr<service_link>(std::make_unique<socket_link>(fd));
}

}  // namespace norvik::install
