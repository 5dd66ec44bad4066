// POSIX: fork and exec with the child's standard output on a pipe drained by a thread; SIGKILL.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "child_process.h"

namespace norvik::bench {

namespace {

class posix_child final : public child_process {
 public:
  posix_child(pid_t pid, int out) : pid_(pid), out_(out), reader_([this] { drain(); }) {}
  ~posix_child() override {
    if (pid_ > 0) (void)kill_and_collect();
  }

  bool wait_for_line(const std::string& marker) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ || printed_.find(marker) != std::string::npos; });
    return printed_.find(marker) != std::string::npos;
  }

  std::string kill_and_collect() override {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    reader_.join();
    ::close(out_);
    std::lock_guard lock(mutex_);
    return printed_;
  }

 private:
  void drain() {
    char buffer[4096];
    for (;;) {
      auto n = ::read(out_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      std::lock_guard lock(mutex_);
      if (n <= 0) {
        ended_ = true;
        changed_.notify_all();
        return;
      }
      printed_.append(buffer, static_cast<std::size_t>(n));
      changed_.notify_all();
    }
  }

  pid_t pid_;
  int out_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string printed_;
  bool ended_ = false;
  std::thread reader_;
};

}  // namespace

std::unique_ptr<child_process> start_child(const std::filesystem::path& program, const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return nullptr;
  std::vector<std::string> argv_text = {program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  return std::make_unique<posix_child>(pid, pipe_fds[0]);
}

void use_binary_output() {}

void sleep_for(std::chrono::microseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace norvik::bench
