// A real process held stopped the way the child would (SIGSTOP) reads as stopped, and running again
// once continued; SIGKILL ends it while stopped.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "install/client_process.h"

namespace norvik::install {
namespace {

// Waits for the state to settle: a signal reaches the other process asynchronously.
bool becomes(pid_t pid, bool stopped) {
  for (int i = 0; i < 200; ++i) {
    if (client_process_stopped(static_cast<std::uint32_t>(pid)) == stopped) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(client_process_linux, a_stopped_process_reads_as_stopped_and_is_ended_all_the_same) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (;;) pause();
  }
  EXPECT_TRUE(becomes(pid, false)) << "a running process is not stopped";
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  EXPECT_TRUE(becomes(pid, true));
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  EXPECT_TRUE(becomes(pid, false));
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  ASSERT_TRUE(becomes(pid, true));
  EXPECT_TRUE(end_client_process(static_cast<std::uint32_t>(pid)));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_FALSE(client_process_stopped(static_cast<std::uint32_t>(pid))) << "a process that is gone";
}

}  // namespace
}  // namespace norvik::install
