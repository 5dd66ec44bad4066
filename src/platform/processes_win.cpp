// Win32 process layer: CreateProcessW with a quoted command line. Each child inherits exactly the
// handles meant for it (a handle list), so runs on several threads at once never hold each other's
// pipes open.
#include <windows.h>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "platform/processes.h"

namespace norvik::platform {

namespace {

std::wstring to_wide(const std::string& text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// A kernel handle closed when it leaves scope.
class handle_guard {
 public:
  handle_guard() = default;
  explicit handle_guard(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  handle_guard(const handle_guard&) = delete;
  handle_guard& operator=(const handle_guard&) = delete;
  handle_guard(handle_guard&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  ~handle_guard() { reset(); }
  HANDLE get() const { return h_; }
  HANDLE* out() { return &h_; }
  void reset() {
    if (h_ != nullptr) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// The program path is argv[0]: quoted as a whole (the runtime takes it verbatim up to the next
// quote, and a path holds no quotes); every argument follows with the standard escaping.
std::wstring command_line(const process_request& request) {
  std::wstring line = L"\"" + request.program.wstring() + L"\"";
  for (const auto& arg : request.args) {
    line += L' ';
    line += to_wide(quote_windows_argument(arg));
  }
  return line;
}

// Owns the attribute list that limits inheritance to the given handles.
class inherit_list {
 public:
  explicit inherit_list(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    if (handles_.empty()) return;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list);
      return;
    }
    list_ = list;
  }
  inherit_list(const inherit_list&) = delete;
  inherit_list& operator=(const inherit_list&) = delete;
  ~inherit_list() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

struct std_handles {
  HANDLE in = nullptr;
  HANDLE out = nullptr;
  HANDLE err = nullptr;
  bool any() const { return in != nullptr || out != nullptr || err != nullptr; }
};

// A started process and the job that holds it with whatever it starts in turn, so that a run that
// outlives its time limit is ended as a whole (a tool's own children would otherwise keep its
// output pipes open). The job is null for an unlimited run, or when the system gave none.
struct started {
  handle_guard process;
  handle_guard job;
};

DWORD wait_limit(const process_request& request) {
  if (request.time_limit.count() <= 0) return INFINITE;
  const auto ms = request.time_limit.count();
  return ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

// Starts the process; the caller owns the returned handles. The thread handle is closed here.
result<started> create(const process_request& request, const std_handles& handles) {
  std::wstring application = request.program.wstring();
  std::wstring line = command_line(request);

  std::vector<HANDLE> inherited;
  for (HANDLE h : {handles.in, handles.out, handles.err}) {
    if (h != nullptr) inherited.push_back(h);
  }
  inherit_list list(inherited);

  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  DWORD flags = request.hidden ? CREATE_NO_WINDOW : 0;
  const bool limited = wait_limit(request) != INFINITE;
  // Suspended until it is in its job, so nothing it starts can escape the job.
  if (limited) flags |= CREATE_SUSPENDED;
  if (handles.any()) {
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = handles.in;
    info.StartupInfo.hStdOutput = handles.out;
    info.StartupInfo.hStdError = handles.err;
  }
  if (list.get() != nullptr) {
    info.lpAttributeList = list.get();
    info.StartupInfo.cb = sizeof(STARTUPINFOEXW);
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, handles.any() ? TRUE : FALSE, flags, nullptr,
                      nullptr, &info.StartupInfo, &pi)) {
    return fail(last_os_error_text());
  }
  started run{handle_guard(pi.hProcess), {}};
  if (limited) {
    *run.job.out() = CreateJobObjectW(nullptr, nullptr);
    if (run.job.get() != nullptr && !AssignProcessToJobObject(run.job.get(), pi.hProcess)) run.job.reset();
    ResumeThread(pi.hThread);
  }
  CloseHandle(pi.hThread);
  return run;
}

// Ends a run that hit its time limit, with everything it started.
void stop(const started& run) {
  if (run.job.get() != nullptr) TerminateJobObject(run.job.get(), 1);
  TerminateProcess(run.process.get(), 1);
  WaitForSingleObject(run.process.get(), 10000);
}

result<std::uint32_t> exit_code_of(HANDLE process) {
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return fail(last_os_error_text());
  return static_cast<std::uint32_t>(code);
}

// Waits for the end within the request's limit; a run that outlives it is stopped.
result<std::uint32_t> wait_for(const process_request& request, const started& run) {
  const DWORD waited = WaitForSingleObject(run.process.get(), wait_limit(request));
  if (waited == WAIT_FAILED) return fail(last_os_error_text());
  if (waited == WAIT_TIMEOUT) {
    stop(run);
    return fail(time_limit_text(request));
  }
  return exit_code_of(run.process.get());
}

SECURITY_ATTRIBUTES inheritable() {
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  sa.bInheritHandle = TRUE;
  return sa;
}

struct pipe_pair {
  handle_guard read_end;   // ours, not inheritable
  handle_guard write_end;  // the child's, inheritable
};

result<pipe_pair> make_pipe() {
  SECURITY_ATTRIBUTES sa = inheritable();
  pipe_pair p;
  if (!CreatePipe(p.read_end.out(), p.write_end.out(), &sa, 0)) return fail(last_os_error_text());
  if (!SetHandleInformation(p.read_end.get(), HANDLE_FLAG_INHERIT, 0)) return fail(last_os_error_text());
  return p;
}

void read_all(HANDLE pipe, std::string& sink) {
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink.append(buffer, n);
}

// Inheritable copies of this process's standard handles (the originals may not be inheritable).
struct inherited_std {
  handle_guard in, out, err;
  std_handles get() const { return {in.get(), out.get(), err.get()}; }
};

handle_guard inheritable_copy(DWORD which) {
  HANDLE source = GetStdHandle(which);
  if (source == nullptr || source == INVALID_HANDLE_VALUE) return {};
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return {};
  }
  return handle_guard(copy);
}

inherited_std own_std_handles() {
  return {inheritable_copy(STD_INPUT_HANDLE), inheritable_copy(STD_OUTPUT_HANDLE), inheritable_copy(STD_ERROR_HANDLE)};
}

class win_processes : public processes {
 public:
  result<captured_run> run_captured(const process_request& request) override {
    SECURITY_ATTRIBUTES sa = inheritable();
    handle_guard null_in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (null_in.get() == nullptr) return fail(last_os_error_text());
    auto out_pipe = make_pipe();
    if (!out_pipe) return fail(out_pipe.error());
    auto err_pipe = make_pipe();
    if (!err_pipe) return fail(err_pipe.error());

    auto process = create(request, {null_in.get(), out_pipe->write_end.get(), err_pipe->write_end.get()});
    // Our copies of the child's ends go at once, or the reads below would never see the end.
    null_in.reset();
    out_pipe->write_end.reset();
    err_pipe->write_end.reset();
    if (!process) return fail(process.error());

    captured_run run;
    // Both streams drained at the same time, each on its own thread; each reader signals its end, so
    // the wait below can bound the whole run (a grandchild may hold the pipes after the tool ended).
    handle_guard out_done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    handle_guard err_done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (out_done.get() == nullptr || err_done.get() == nullptr) {
      stop(*process);
      return fail(last_os_error_text());
    }
    std::thread out_reader([&] {
      read_all(out_pipe->read_end.get(), run.out);
      SetEvent(out_done.get());
    });
    std::thread err_reader([&] {
      read_all(err_pipe->read_end.get(), run.err);
      SetEvent(err_done.get());
    });
    const HANDLE ends[] = {process->process.get(), out_done.get(), err_done.get()};
    const DWORD waited = WaitForMultipleObjects(3, ends, TRUE, wait_limit(request));
    if (waited == WAIT_TIMEOUT || waited == WAIT_FAILED) {
      stop(*process);
      // Without a job, something the tool started may still hold the pipes: the reads end here.
      if (process->job.get() == nullptr) {
        CancelIoEx(out_pipe->read_end.get(), nullptr);
        CancelIoEx(err_pipe->read_end.get(), nullptr);
      }
    }
    out_reader.join();
    err_reader.join();
    if (waited == WAIT_TIMEOUT) return fail(time_limit_text(request));
    auto code = exit_code_of(process->process.get());
    if (!code) return fail(code.error());
    run.exit_code = *code;
    return run;
  }

  result<std::uint32_t> run_inherited(const process_request& request) override {
    auto own = own_std_handles();
    auto process = create(request, own.get());
    if (!process) return fail(process.error());
    return wait_for(request, *process);
  }

  status start_detached(const process_request& request) override {
    auto own = own_std_handles();
    auto process = create(request, own.get());
    if (!process) return fail(process.error());
    return {};
  }

  result<std::vector<running_process>> list_running() override { return list_running_processes(); }
};

}  // namespace

processes& real_processes() {
  static win_processes instance;
  return instance;
}

}  // namespace norvik::platform
