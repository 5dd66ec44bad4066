#include "lock/program_control.h"

// Before the X11 headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace norvik::lock {
namespace {

// A child of the test that waits until it is ended; ended and reaped by the test itself.
pid_t start_sleeper() {
  pid_t pid = fork();
  if (pid == 0) {
    for (;;) pause();
  }
  return pid;
}

TEST(linux_program_control, knows_its_own_process_and_program_file) {
  auto system = make_system_program_control();
  auto facts = system->facts(static_cast<std::uint32_t>(getpid()));
  ASSERT_TRUE(facts.has_value());
  EXPECT_TRUE(facts->same_user);
  EXPECT_FALSE(facts->program_path.empty());
  EXPECT_EQ(facts->program_path, system->own_program_path());
  EXPECT_EQ(system->own_process_id(), static_cast<std::uint32_t>(getpid()));
}

TEST(linux_program_control, ends_a_process_of_the_same_user_and_then_knows_it_gone) {
  auto system = make_system_program_control();
  pid_t child = start_sleeper();
  ASSERT_GT(child, 0);
  auto pid = static_cast<std::uint32_t>(child);
  ASSERT_TRUE(system->facts(pid).has_value());
  EXPECT_TRUE(system->end(pid).has_value());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_FALSE(system->facts(pid).has_value());
  EXPECT_FALSE(system->end(pid).has_value());
}

// Whether the system takes `program`, running, for a file only the system could have placed. Asked
// in a child process that has become the unprivileged "nobody" when the test runs as root (root
// may write everywhere); exit status 1 for yes, 0 for no.
bool system_file_of(const std::filesystem::path& program) {
  pid_t asker = fork();
  if (asker == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    pid_t runner = fork();
    if (runner == 0) {
      execl(program.c_str(), "sleeper", "30", static_cast<char*>(nullptr));
      _exit(4);
    }
    auto system = make_system_program_control();
    std::optional<process_facts> facts;
    for (int i = 0; i < 200; ++i) {
      facts = system->facts(static_cast<std::uint32_t>(runner));
      if (facts && facts->program_path.ends_with(program.filename().u16string())) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(runner, SIGKILL);
    waitpid(runner, nullptr, 0);
    if (!facts || !facts->program_path.ends_with(program.filename().u16string())) _exit(5);
    _exit(facts->system_file ? 1 : 0);
  }
  int status = 0;
  waitpid(asker, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "status " << status;
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// A copy of a system program under a shell's name, in a folder the child can write, is the child's.
TEST(linux_program_control, a_program_only_the_system_could_place_is_known_as_one) {
  auto system_sleep = std::filesystem::path("/bin/sleep");
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("norvik-shell-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::all);
  auto copy = dir / "explorer.exe";
  std::filesystem::copy_file(system_sleep, copy);
  EXPECT_TRUE(system_file_of(system_sleep));
  EXPECT_FALSE(system_file_of(copy));
  std::filesystem::remove_all(dir);
}

// On a real X server (Xvfb): the close request is the WM_DELETE_WINDOW message a close button sends.
TEST(linux_program_control, asks_the_windows_of_the_process_to_close) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) GTEST_SKIP() << "no X display";
  auto system = make_system_program_control();
  pid_t child = start_sleeper();
  ASSERT_GT(child, 0);
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &delete_window, 1);
  unsigned long owner = static_cast<unsigned long>(child);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&owner), 1);
  XSync(display, False);

  EXPECT_TRUE(system->ask_to_close(static_cast<std::uint32_t>(child)).has_value());
  XEvent event{};
  bool received = false;
  for (int i = 0; i < 200 && !received; ++i) {
    received = XCheckTypedWindowEvent(display, window, ClientMessage, &event) == True;
    if (!received) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(received);
  EXPECT_EQ(static_cast<Atom>(event.xclient.data.l[0]), delete_window);

  // Asking does not end anything: the process is still there, and one without windows says so.
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0);
  XDestroyWindow(display, window);
  XSync(display, False);
  auto none = system->ask_to_close(static_cast<std::uint32_t>(child));
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), "The program has no window to close.");

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
}

}  // namespace
}  // namespace norvik::lock
