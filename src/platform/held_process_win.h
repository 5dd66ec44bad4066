#pragma once
// Tests only: another real process that stays alive while a test plays the child, started from a
// copy (or the original) of the running test executable. The copy runs the one test named by
// `holder_filter`, which calls hold_until_released(): it optionally creates a named mutex, says it is
// ready and waits until the starting test lets it go (or 30 seconds pass).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/scoped_variable_win.h"
#include "platform/utf16_win.h"

namespace norvik::platform::testing {

inline constexpr wchar_t holder_variable[] = L"NORVIK_TEST_HOLDER";
inline constexpr wchar_t holder_mutex_variable[] = L"NORVIK_TEST_HOLDER_MUTEX";

// Each holder's events carry its own tag: the starting process's id and a count.
inline std::wstring ready_event_name(const std::wstring& tag) { return L"Local\\NorvikTestHolderReady" + tag; }
inline std::wstring release_event_name(const std::wstring& tag) { return L"Local\\NorvikTestHolderRelease" + tag; }

// The body of the holder test: true when this process was started as a holder (and has been released).
inline bool hold_until_released() {
  auto tag = variable(holder_variable);
  if (!tag) return false;
  if (auto name = variable(holder_mutex_variable)) (void)CreateMutexW(nullptr, TRUE, name->c_str());
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready_event_name(*tag).c_str());
  HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, release_event_name(*tag).c_str());
  if (ready != nullptr) SetEvent(ready);
  if (release != nullptr) WaitForSingleObject(release, 30'000);
  if (ready != nullptr) CloseHandle(ready);
  if (release != nullptr) CloseHandle(release);
  return true;
}

class held_process {
 public:
  // Starts `exe` (a copy of the test executable, or the test executable itself) running
  // `holder_filter`; with `mutex`, the holder creates that named mutex before it says it is ready.
  held_process(const std::filesystem::path& exe, const std::string& holder_filter,
               const std::optional<std::wstring>& mutex = std::nullopt) {
    static int count = 0;
    const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++count);
    ready_ = CreateEventW(nullptr, TRUE, FALSE, ready_event_name(tag).c_str());
    release_ = CreateEventW(nullptr, TRUE, FALSE, release_event_name(tag).c_str());
    SetEnvironmentVariableW(holder_variable, tag.c_str());
    SetEnvironmentVariableW(holder_mutex_variable, mutex ? mutex->c_str() : nullptr);
    std::wstring command = L"\"" + exe.wstring() + L"\" --gtest_filter=" + to_utf16(holder_filter);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                       &startup, &info)) {
      process_ = info.hProcess;
      pid_ = info.dwProcessId;
      CloseHandle(info.hThread);
      started_ = WaitForSingleObject(ready_, 30'000) == WAIT_OBJECT_0;
    }
    SetEnvironmentVariableW(holder_variable, nullptr);
    SetEnvironmentVariableW(holder_mutex_variable, nullptr);
  }
  held_process(const held_process&) = delete;
  held_process& operator=(const held_process&) = delete;
  ~held_process() {
    if (release_ != nullptr) SetEvent(release_);
    if (process_ != nullptr) {
      if (WaitForSingleObject(process_, 30'000) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
      CloseHandle(process_);
    }
    if (ready_ != nullptr) CloseHandle(ready_);
    if (release_ != nullptr) CloseHandle(release_);
  }

  bool started() const { return started_; }
  DWORD pid() const { return pid_; }

 private:
  HANDLE ready_ = nullptr;
  HANDLE release_ = nullptr;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  bool started_ = false;
};

}  // namespace norvik::platform::testing
