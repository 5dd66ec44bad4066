#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/service_control.h"

namespace norvik::platform {

namespace {

// systemd stops a service with SIGTERM; the handler only writes a byte that a helper thread turns
// into the stop control, so nothing unsafe runs inside the signal handler.
int stop_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int) {
  char byte = 1;
  [[maybe_unused]] auto n = write(stop_pipe[1], &byte, 1);
}

// sd_notify without libsystemd: one datagram to $NOTIFY_SOCKET. Without it there is no one to tell.
bool notify(const char* message) {
  const char* socket_path = std::getenv("NOTIFY_SOCKET");
  if (socket_path == nullptr || *socket_path == '\0') return true;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  auto len = std::strlen(socket_path);
  if (len >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path, socket_path, len);
  if (addr.sun_path[0] == '@') addr.sun_path[0] = '\0';  // abstract namespace
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  auto addr_len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + len);
  bool sent =
      sendto(fd, message, std::strlen(message), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), addr_len) >= 0;
  close(fd);
  return sent;
}

class linux_service_control : public service_control {
 public:
  status register_handler(std::string_view, service_control_handler handler) override {
    if (pipe(stop_pipe) != 0) return fail(std::string(service_call_failed_text));
    struct sigaction action{};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGTERM, &action, nullptr) != 0) return fail(std::string(service_call_failed_text));
    std::thread([handler = std::move(handler)] {
      char byte;
      while (read(stop_pipe[0], &byte, 1) == 1) handler(service_control_stop);
    }).detach();
    return {};
  }

  status report(service_state state) override {
    bool ok = notify(state == service_state::running ? "READY=1" : "STOPPING=1");
    if (!ok) return fail(std::string(service_call_failed_text));
    return {};
  }
};

}  // namespace

service_control& real_service_control() {
  static linux_service_control control;
  return control;
}

}  // namespace norvik::platform
