// POSIX process layer: posix_spawn with the argument vector (no command-line quoting is involved).
// Exit code: the status given to exit(); a process ended by a signal reports 128 + the signal
// number, as shells do.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/os_error.h"
#include "platform/processes.h"

extern char** environ;

namespace norvik::platform {

namespace {

// A file descriptor closed when it leaves scope.
class fd_guard {
 public:
  fd_guard() = default;
  explicit fd_guard(int fd) : fd_(fd) {}
  fd_guard(const fd_guard&) = delete;
  fd_guard& operator=(const fd_guard&) = delete;
  fd_guard(fd_guard&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ~fd_guard() { reset(); }
  int get() const { return fd_; }
  int* out() { return &fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct pipe_pair {
  fd_guard read_end;
  fd_guard write_end;
};

// Close-on-exec, so a child started by another thread at the same moment never holds our ends.
result<pipe_pair> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(last_os_error_text());
  pipe_pair p;
  *p.read_end.out() = fds[0];
  *p.write_end.out() = fds[1];
  return p;
}

std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

class spawn_actions {
 public:
  spawn_actions() { posix_spawn_file_actions_init(&actions_); }
  spawn_actions(const spawn_actions&) = delete;
  spawn_actions& operator=(const spawn_actions&) = delete;
  ~spawn_actions() { posix_spawn_file_actions_destroy(&actions_); }
  void dup_to(int fd, int target) { posix_spawn_file_actions_adddup2(&actions_, fd, target); }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

bool limited(const process_request& request) { return request.time_limit.count() > 0; }

// A run with a time limit gets a process group of its own, so that it is ended with whatever it
// started (which would otherwise keep its output pipes open).
result<pid_t> spawn(const process_request& request, const posix_spawn_file_actions_t* actions) {
  const std::string program = request.program.string();
  auto argv = argv_of(program, request.args);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (limited(request)) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return fail(os_error_text(static_cast<std::uint32_t>(rc)));
  return pid;
}

using deadline = std::chrono::steady_clock::time_point;

deadline deadline_of(const process_request& request) {
  return limited(request) ? std::chrono::steady_clock::now() + request.time_limit : deadline::max();
}

// Milliseconds left for poll(); -1 for no limit.
int poll_ms(deadline until) {
  if (until == deadline::max()) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

void stop_group(pid_t pid) { ::kill(-pid, SIGKILL); }

std::uint32_t exit_code_of(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return 1;
}

result<std::uint32_t> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(last_os_error_text());
  }
  return exit_code_of(status);
}

// Reads both streams at once until each has reached its end, so neither can fill up and stall
// the child while the other is being read.
// False when the deadline passed first.
bool drain(int out_fd, int err_fd, std::string& out, std::string& err, deadline until) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  char buffer[65536];
  int open_count = 2;
  while (open_count > 0) {
    if (until != deadline::max() && std::chrono::steady_clock::now() >= until) return false;
    int ready = ::poll(fds, 2, poll_ms(until));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return true;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;  // end of stream (or a read error, which ends it as well)
        --open_count;
      }
    }
  }
  return true;
}

// The end of a run within its deadline; past it the process group is killed and reaped.
result<std::uint32_t> wait_until(const process_request& request, pid_t pid, deadline until) {
  if (until == deadline::max()) return wait_for(pid);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return exit_code_of(status);
    if (done < 0 && errno != EINTR) return fail(last_os_error_text());
    if (std::chrono::steady_clock::now() >= until) {
      stop_group(pid);
      (void)wait_for(pid);
      return fail(time_limit_text(request));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class posix_processes : public processes {
 public:
  result<captured_run> run_captured(const process_request& request) override {
    fd_guard null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (null_in.get() < 0) return fail(last_os_error_text());
    auto out_pipe = make_pipe();
    if (!out_pipe) return fail(out_pipe.error());
    auto err_pipe = make_pipe();
    if (!err_pipe) return fail(err_pipe.error());

    spawn_actions actions;
    actions.dup_to(null_in.get(), STDIN_FILENO);
    actions.dup_to(out_pipe->write_end.get(), STDOUT_FILENO);
    actions.dup_to(err_pipe->write_end.get(), STDERR_FILENO);
    auto pid = spawn(request, actions.get());
    // Our copies of the child's ends go at once, or the reads below would never see the end.
    null_in.reset();
    out_pipe->write_end.reset();
    err_pipe->write_end.reset();
    if (!pid) return fail(pid.error());

    captured_run run;
    const deadline until = deadline_of(request);
    if (!drain(out_pipe->read_end.get(), err_pipe->read_end.get(), run.out, run.err, until)) {
      stop_group(*pid);
      (void)wait_for(*pid);
      return fail(time_limit_text(request));
    }
    auto code = wait_until(request, *pid, until);
    if (!code) return fail(code.error());
    run.exit_code = *code;
    return run;
  }

  result<std::uint32_t> run_inherited(const process_request& request) override {
    auto pid = spawn(request, nullptr);
    if (!pid) return fail(pid.error());
    return wait_until(request, *pid, deadline_of(request));
  }

  status start_detached(const process_request& request) override {
    auto pid = spawn(request, nullptr);
    if (!pid) return fail(pid.error());
    // Nobody waits for the result, but the child must still be reaped or it stays a zombie.
    std::thread([child = *pid] { (void)wait_for(child); }).detach();
    return {};
  }

  result<std::vector<running_process>> list_running() override { return list_running_processes(); }
};

}  // namespace

processes& real_processes() {
  static posix_processes instance;
  return instance;
}

}  // namespace norvik::platform
