/*
 * Drives the real Linux service control inside the test process. One test sends the process
 * SIGTERM and waits for the registered handler to be called on its helper thread; the other plays
 * the service manager by binding a datagram socket and reading what report sends. Both change
 * process-wide state: the signal handler stays installed, while NOTIFY_SOCKET is removed again.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>

#include "platform/service_control.h"

namespace norvik::platform {
namespace {

TEST(linux_service_control, the_service_managers_stop_signal_becomes_the_stop_control) {
  // The handler's thread outlives this test (later stop signals reach it too), so what it touches is
  // shared with it rather than on this test's stack.
  struct seen {
    std::promise<std::uint32_t> received;
    std::atomic<bool> first{true};
  };
  auto state = std::make_shared<seen>();
  auto code = state->received.get_future();
  ASSERT_TRUE(real_service_control()
                  .register_handler("NorvikWatchdog",
                                    [state](std::uint32_t c) {
                                      // Only the first call fulfils the promise: a second
                                      // set_value would throw on the helper thread and end the
                                      // process.
                                      if (state->first.exchange(false)) state->received.set_value(c);
                                      return service_no_error;
                                    })
                  .has_value());
  // Registration has to have succeeded by here, because SIGTERM's default action would end the
  // test process.
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  // Bounded only so a broken mapping fails instead of hanging the suite.
  ASSERT_EQ(code.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(code.get(), service_control_stop);
}

TEST(linux_service_control, state_reports_reach_the_notify_socket) {
  auto path = "/tmp/norvik-notify-" + std::to_string(getpid());
  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  // A socket file left by an earlier process with the same id would make bind fail with
  // EADDRINUSE.
  unlink(path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  setenv("NOTIFY_SOCKET", path.c_str(), 1);

  auto receive = [fd] {
    char buffer[64] = {};
    auto n = recv(fd, buffer, sizeof buffer - 1, 0);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  };
  EXPECT_TRUE(real_service_control().report(service_state::running).has_value());
  EXPECT_EQ(receive(), "READY=1");
  EXPECT_TRUE(real_service_control().report(service_state::stopped).has_value());
  EXPECT_EQ(receive(), "STOPPING=1");

  // Nothing is bound at this path, so the send fails and report answers with the fixed text. With
  // the variable unset, the next report succeeds without sending.
  setenv("NOTIFY_SOCKET", "/nonexistent/norvik/notify", 1);
  EXPECT_EQ(real_service_control().report(service_state::running), fail(std::string(service_call_failed_text)));
  unsetenv("NOTIFY_SOCKET");
  EXPECT_TRUE(real_service_control().report(service_state::running).has_value());
  close(fd);
  unlink(path.c_str());
}

}  // namespace
}  // namespace norvik::platform
