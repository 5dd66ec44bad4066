// A real window of another program: a small game started from a renamed copy, named by the probe
// from its file and its version information, asked to close, ended, and ended again when started
// again. Every process a test starts it ends by its own handle.
#include <windows.h>

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "lock/active_window.h"
#include "lock/active_window_source.h"
#include "lock/close_program.h"
#include "lock/program_control.h"

namespace norvik::lock {
namespace {

namespace fs = std::filesystem;

fs::path own_folder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path();
}

struct window_search {
  DWORD pid;
  HWND found = nullptr;
};

BOOL CALLBACK find_visible_window(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<window_search*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->pid || !IsWindowVisible(window)) return TRUE;
  search->found = window;
  return FALSE;
}

// One run of the game from `exe`, its window up and in front.
class game_process {
 public:
  game_process(const fs::path& exe, bool ignore_close) {
    std::wstring line = L"\"" + exe.wstring() + L"\"" + (ignore_close ? L" --ignore-close" : L"");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
      return;
    process_ = info.hProcess;
    pid_ = info.dwProcessId;
    CloseHandle(info.hThread);
    WaitForInputIdle(process_, 10'000);
    for (int tries = 0; tries < 100 && window_ == nullptr; ++tries) {
      window_search search{pid_};
      EnumWindows(find_visible_window, reinterpret_cast<LPARAM>(&search));
      window_ = search.found;
      if (window_ == nullptr) Sleep(100);
    }
    if (window_ != nullptr) SetForegroundWindow(window_);
  }
  game_process(const game_process&) = delete;
  game_process& operator=(const game_process&) = delete;
  ~game_process() {
    if (process_ == nullptr) return;
    if (running()) TerminateProcess(process_, 9);
    WaitForSingleObject(process_, 10'000);
    CloseHandle(process_);
  }

  bool started() const { return window_ != nullptr; }
  HWND window() const { return window_; }
  DWORD pid() const { return pid_; }
  bool running() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
  bool ended_within(DWORD ms) const { return WaitForSingleObject(process_, ms) == WAIT_OBJECT_0; }
  DWORD exit_code() const {
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  HWND window_ = nullptr;
};

// The game copied under the name a child would give it, in a folder of the test's own.
class renamed_game_test : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("norvik-game-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder_);
    renamed_ = folder_ / "homework.exe";
    std::error_code error;
    fs::copy_file(own_folder() / "blockcraft.exe", renamed_, fs::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << error.message();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The probe's answer while the game is in front, as the client's rule reads it.
  json probe(const game_process& game) {
    EXPECT_EQ(GetForegroundWindow(), game.window());
    return get_active_window(*source_);
  }

  fs::path folder_;
  fs::path renamed_;
  std::unique_ptr<active_window_source> source_ = make_system_active_window_source();
  std::unique_ptr<program_control> system_ = make_system_program_control();
};

TEST_F(renamed_game_test, the_probe_names_the_renamed_file_and_the_names_its_version_information_keeps) {
  game_process game(renamed_, false);
  ASSERT_TRUE(game.started());
  json seen = probe(game);
  EXPECT_EQ(seen["processName"], "homework.exe");
  EXPECT_EQ(seen["windowTitle"], "Blockcraft");
  EXPECT_EQ(seen["processId"], game.pid());
  // The rule matches a renamed file by these two, which renaming does not change.
  EXPECT_EQ(seen["productName"], "Blockcraft");
  EXPECT_EQ(seen["originalName"], "Blockcraft.exe");
}

TEST_F(renamed_game_test, a_game_that_obeys_the_close_request_ends_by_itself) {
  game_process game(renamed_, false);
  ASSERT_TRUE(game.started());
  json seen = probe(game);
  auto asked = close_program(*system_, seen["processId"], seen["processName"].get<std::string>(), false);
  ASSERT_TRUE(asked.has_value()) << asked.error();
  ASSERT_TRUE(game.ended_within(10'000));
  EXPECT_EQ(game.exit_code(), 0u);
}

TEST_F(renamed_game_test, a_game_that_refuses_is_ended_and_ended_again_when_started_again) {
  game_process game(renamed_, true);
  ASSERT_TRUE(game.started());
  json seen = probe(game);
  const std::string name = seen["processName"].get<std::string>();
  auto asked = close_program(*system_, seen["processId"], name, false);
  ASSERT_TRUE(asked.has_value()) << asked.error();
  // The request reached it and was refused: the game is still there, so the second step ends it.
  EXPECT_FALSE(game.ended_within(1'000));
  auto ended = close_program(*system_, seen["processId"], name, true);
  ASSERT_TRUE(ended.has_value()) << ended.error();
  ASSERT_TRUE(game.ended_within(10'000));
  EXPECT_EQ(game.exit_code(), 1u);
  // The ended id is no longer the program (while this test still holds it, so it cannot be reused).
  auto again = close_program(*system_, game.pid(), name, true);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "The program is no longer running.");

  game_process restarted(renamed_, true);
  ASSERT_TRUE(restarted.started());
  json next = probe(restarted);
  EXPECT_EQ(next["processName"], name);
  EXPECT_EQ(next["productName"], "Blockcraft");
  auto ended_again = close_program(*system_, next["processId"], next["processName"].get<std::string>(), true);
  ASSERT_TRUE(ended_again.has_value()) << ended_again.error();
  EXPECT_TRUE(restarted.ended_within(10'000));
}

DWORD pid_of_running(const wchar_t* program) {
  DWORD found = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, program) == 0) found = entry.th32ProcessID;
  }
  CloseHandle(snapshot);
  return found;
}

// What the child must not get through a group: another program ended under the game's name, a
// program ended under a name its version information carries, Norvik or the shell ended.
TEST_F(renamed_game_test, refusals_hold_for_real_processes_of_another_name_or_id) {
  game_process game(renamed_, true);
  ASSERT_TRUE(game.started());
  struct refusal {
    const char* name;
    DWORD pid;
    std::string program;
    std::string error;
  };
  const refusal cases[] = {
      {"the game under the name its version information gives", game.pid(), "blockcraft.exe",
       "The process is no longer that program."},
      {"the game under another program's name", game.pid(), "minecraft.exe", "The process is no longer that program."},
      {"this process under the game's name", GetCurrentProcessId(), "homework.exe", "Norvik does not end itself."},
  };
  for (const auto& c : cases) {
    auto done = close_program(*system_, c.pid, c.program, true);
    ASSERT_FALSE(done.has_value()) << c.name;
    EXPECT_EQ(done.error(), c.error) << c.name;
  }
  EXPECT_FALSE(game.ended_within(500));
  EXPECT_TRUE(IsWindow(game.window()));
}

TEST(system_program_control, the_desktop_shell_is_never_ended) {
  const DWORD shell = pid_of_running(L"explorer.exe");
  if (shell == 0) GTEST_SKIP() << "no desktop shell runs in this session";
  auto system = make_system_program_control();
  auto done = close_program(*system, shell, "explorer.exe", true);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), "The shell is never ended.");
  EXPECT_EQ(pid_of_running(L"explorer.exe"), shell);
}

}  // namespace
}  // namespace norvik::lock
