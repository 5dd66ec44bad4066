// Windows: CreateProcessW with the child's standard output on a pipe drained by a thread;
// TerminateProcess.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "child_process.h"

namespace norvik::bench {

namespace {

std::wstring quoted(const std::wstring& arg) {
  // The harness passes paths and numbers only: quoting the whole argument is enough.
  return L"\"" + arg + L"\"";
}

class win_child final : public child_process {
 public:
  win_child(HANDLE process, HANDLE out) : process_(process), out_(out), reader_([this] { drain(); }) {}
  ~win_child() override {
    if (process_ != nullptr) (void)kill_and_collect();
  }

  bool wait_for_line(const std::string& marker) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ || printed_.find(marker) != std::string::npos; });
    return printed_.find(marker) != std::string::npos;
  }

  std::string kill_and_collect() override {
    TerminateProcess(process_, 9);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
    process_ = nullptr;
    reader_.join();
    CloseHandle(out_);
    std::lock_guard lock(mutex_);
    return printed_;
  }

 private:
  void drain() {
    char buffer[4096];
    for (;;) {
      DWORD n = 0;
      BOOL read = ReadFile(out_, buffer, sizeof buffer, &n, nullptr);
      std::lock_guard lock(mutex_);
      if (!read || n == 0) {
        ended_ = true;
        changed_.notify_all();
        return;
      }
      printed_.append(buffer, n);
      changed_.notify_all();
    }
  }

  HANDLE process_;
  HANDLE out_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string printed_;
  bool ended_ = false;
  std::thread reader_;
};

}  // namespace

std::unique_ptr<child_process> start_child(const std::filesystem::path& program, const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return nullptr;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  std::wstring line = quoted(program.wstring());
  for (const auto& arg : args) line += L" " + quoted(std::filesystem::path(arg).wstring());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  BOOL started =
      CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return nullptr;
  }
  CloseHandle(info.hThread);
  return std::make_unique<win_child>(info.hProcess, read_end);
}

void use_binary_output() { _setmode(_fileno(stdout), _O_BINARY); }

void sleep_for(std::chrono::microseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace norvik::bench
