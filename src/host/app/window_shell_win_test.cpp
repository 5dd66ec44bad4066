// The Win32 shell with an empty child window in place of the web view (the runtime cannot run under
// Wine): the main window as configured, the tray, refused closes, the bridge into the real lock
// commands, and leaving the loop on an approved exit.
#include "host/shell/window_shell_win.h"

#include <gtest/gtest.h>
#include <shellapi.h>
#include <wtsapi32.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/app/process_entry.h"
#include "host/app/window_shell_client.h"
#include "host/core/json.h"
#include "host/core/scratch_machine_data_win.h"
#include "host/shell/run_events.h"
#include "host/shell/tray_menu.h"
#include "host/shell/webview_host_win.h"
#include "host/shell/window_shell_setup.h"
#include "lock/fake_active_window_source.h"
#include "lock/lock_commands.h"
#include "lock/lock_flag.h"
#include "platform/fake_environment.h"
#include "platform/fake_files.h"
#include "platform/fake_processes.h"
#include "platform/files.h"
#include "platform/platform_test_support.h"
#include "platform/processes.h"
#include "platform/scoped_variable_win.h"

namespace norvik::host {
namespace {

class empty_page final : public page_host {
 public:
  explicit empty_page(HWND parent, page_message_sink sink) : sink(std::move(sink)) {
    child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  }
  void resize(const RECT& client) override {
    bounds = client;
    MoveWindow(child, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
  }
  status post_json(std::string_view json_text) override {
    posted.emplace_back(json_text);
    return {};
  }
  void focus() override { SetFocus(child); }
  void parent_moved() override { ++moves; }

  // What the page would post through the bridge.
  void send(const json& call) { sink(call.dump()); }

  HWND child = nullptr;
  page_message_sink sink;
  RECT bounds{};
  int moves = 0;
  std::vector<std::string> posted;
};

int physical(int logical) { return MulDiv(logical, static_cast<int>(GetDpiForSystem()), USER_DEFAULT_SCREEN_DPI); }

RECT client_rect(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return r;
}

RECT window_rect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

bool topmost(HWND window) { return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

bool covers_monitor(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
  const RECT outer = window_rect(window);
  return EqualRect(&info.rcMonitor, &outer) != FALSE;
}

class Win32Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    lock::exchange_lock_flag(false);
    lock::register_lock_commands(commands, lock::lock_command_deps{probe, {env, fs, procs}});
    parts = client_shell_parts(commands);
  }
  void TearDown() override { lock::exchange_lock_flag(false); }

  shell_parts client_shell_parts(const command_table& table) {
    shell_parts p;
    p.window = main_window_config();
    p.commands = &table;
    p.lock = client_lock_hooks();
    p.on_event = [hooks = p.lock](shell_app& app, const window_event& event) { handle_run_event(app, event, hooks); };
    return p;
  }

  std::unique_ptr<win32_window_shell> build() {
    auto shell = build_win32_shell(
        parts, [this](HWND parent, const window_config&, page_message_sink sink) -> result<std::unique_ptr<page_host>> {
          auto made = std::make_unique<empty_page>(parent, std::move(sink));
          page = made.get();
          return made;
        });
    EXPECT_TRUE(shell.has_value()) << (shell ? "" : shell.error());
    if (!shell) return nullptr;
    window = (*shell)->main_window();
    return std::move(*shell);
  }

  std::vector<json> posted_json() const {
    std::vector<json> out;
    for (const auto& text : page->posted) out.push_back(json::parse(text));
    return out;
  }

  platform::fake_environment env;
  platform::fake_files fs;
  platform::fake_processes procs;
  lock::fake_active_window_source probe;
  command_table commands;
  shell_parts parts;
  empty_page* page = nullptr;
  HWND window = nullptr;
};

TEST_F(Win32Shell, MainWindowHasTheConfiguredSizeStylesTitleAndIcon) {
  auto shell = build();
  ASSERT_TRUE(shell && window != nullptr);
  EXPECT_TRUE(IsWindowVisible(window));

  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_EQ(style & WS_THICKFRAME, 0) << "not resizable";
  EXPECT_NE(style & WS_MINIMIZEBOX, 0);
  EXPECT_NE(style & WS_MAXIMIZEBOX, 0);
  EXPECT_NE(style & WS_SYSMENU, 0) << "closable from the taskbar";
  EXPECT_FALSE(topmost(window));

  wchar_t title[32] = {};
  GetWindowTextW(window, title, 32);
  EXPECT_STREQ(title, L"Norvik");

  // Frameless: the page fills the whole window.
  const RECT client = client_rect(window);
  const RECT outer = window_rect(window);
  EXPECT_EQ(client.right - client.left, physical(520));
  EXPECT_EQ(client.bottom - client.top, physical(720));
  EXPECT_EQ(outer.right - outer.left, physical(520));
  EXPECT_EQ(outer.bottom - outer.top, physical(720));
  EXPECT_TRUE(EqualRect(&page->bounds, &client));

  MINMAXINFO limits{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, physical(520));
  EXPECT_EQ(limits.ptMinTrackSize.y, physical(720));

  EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);
}

TEST_F(Win32Shell, RefusesEveryCloseRequestAndAsksForTheGuardiansSignIn) {
  auto shell = build();
  ASSERT_TRUE(shell && window != nullptr);

  SendMessageW(window, WM_CLOSE, 0, 0);
  SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4, the taskbar's Close

  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(IsWindowVisible(window));
  const json request = {{"event", "request-exit-auth"}, {"payload", nullptr}};
  EXPECT_EQ(posted_json(), (std::vector<json>{request, request}));
}

TEST_F(Win32Shell, LocksAndUnlocksTheWindowThroughTheBridge) {
  auto shell = build();
  ASSERT_TRUE(shell && window != nullptr);

  page->send({{"id", 1}, {"cmd", "set_system_lock_mode"}, {"args", {{"locked", true}}}});
  ASSERT_EQ(page->posted.size(), 1u);
  EXPECT_EQ(posted_json()[0], (json{{"id", 1}, {"ok", true}, {"value", nullptr}}));
  EXPECT_TRUE(lock::lock_flag_set());
  EXPECT_TRUE(topmost(window));
  EXPECT_TRUE(covers_monitor(window));
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_MINIMIZEBOX, 0);

  page->send({{"id", 2}, {"cmd", "set_system_lock_mode"}, {"args", {{"locked", false}}}});
  ASSERT_EQ(page->posted.size(), 2u);
  EXPECT_EQ(posted_json()[1], (json{{"id", 2}, {"ok", true}, {"value", nullptr}}));
  EXPECT_FALSE(lock::lock_flag_set());
  EXPECT_FALSE(topmost(window));
  const RECT client = client_rect(window);
  EXPECT_EQ(client.right - client.left, physical(520));
  EXPECT_EQ(client.bottom - client.top, physical(720));
}

TEST_F(Win32Shell, AnswersMalformedAndUnknownCallsWithoutRunningAnything) {
  auto shell = build();
  ASSERT_TRUE(shell && window != nullptr);
  page->sink("not json");
  page->send({{"id", 5}, {"cmd", "format_disk"}, {"args", json::object()}});
  const auto answers = posted_json();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0]["ok"], false);
  EXPECT_EQ(answers[1]["id"], 5);
  EXPECT_EQ(answers[1]["ok"], false);
  EXPECT_EQ(answers[1]["error"], "Unknown command: format_disk");
}

TEST_F(Win32Shell, FocusLossPullsTheWindowBackOnlyWhileLocked) {
  auto shell = build();
  ASSERT_TRUE(shell && window != nullptr);

  SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(topmost(window));
  EXPECT_FALSE(covers_monitor(window));

  lock::exchange_lock_flag(true);
  SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_TRUE(topmost(window));
  EXPECT_TRUE(covers_monitor(window));
  EXPECT_TRUE(page->posted.empty()) << "a focus loss emits nothing";
}

// What Windows sends the window when the session is locked or switched away, the machine sleeps, or
// the user logs off or shuts down: the page hears of each as an event with its payload.
TEST_F(Win32Shell, SessionPowerAndEndOfSessionMessagesReachThePageAsEvents) {
  auto shell = build();
  ASSERT_TRUE(shell && window != nullptr);
  struct row {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT answer;
    const char* event;
  } rows[] = {
      {WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1, 0, R"({"event":"session-changed","payload":{"state":"locked"}})"},
      {WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 1, 0, R"({"event":"session-changed","payload":{"state":"unlocked"}})"},
      {WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, 1, 0,
       R"({"event":"session-changed","payload":{"state":"disconnected"}})"},
      {WM_WTSSESSION_CHANGE, WTS_REMOTE_CONNECT, 1, 0,
       R"({"event":"session-changed","payload":{"state":"connected"}})"},
      {WM_POWERBROADCAST, PBT_APMSUSPEND, 0, TRUE, R"({"event":"power-changed","payload":{"state":"suspend"}})"},
      {WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, TRUE, R"({"event":"power-changed","payload":{"state":"resume"}})"},
      {WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF), TRUE,
       R"({"event":"session-ending","payload":{"reason":"logoff"}})"},
      {WM_QUERYENDSESSION, 0, 0, TRUE, R"({"event":"session-ending","payload":{"reason":"shutdown"}})"},
  };
  for (const auto& r : rows) {
    page->posted.clear();
    EXPECT_EQ(SendMessageW(window, r.message, r.wparam, r.lparam), r.answer) << r.event;
    ASSERT_EQ(page->posted.size(), 1u) << r.event;
    EXPECT_EQ(posted_json()[0], json::parse(r.event));
  }
  // A cancelled end and a change of the power source say nothing.
  page->posted.clear();
  SendMessageW(window, WM_ENDSESSION, FALSE, 0);
  SendMessageW(window, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
  EXPECT_TRUE(page->posted.empty());
  EXPECT_TRUE(IsWindow(window)) << "the client does not end on an end-of-session question";
}

// After a resume the page's timers have slept as long as the machine: the shell puts the lock back at
// once, before the page's next re-assertion.
TEST_F(Win32Shell, AResumeOrUnlockReassertsTheLockAtOnce) {
  auto shell = build();
  ASSERT_TRUE(shell && window != nullptr);
  page->send({{"id", 1}, {"cmd", "set_system_lock_mode"}, {"args", {{"locked", true}}}});
  ASSERT_TRUE(topmost(window));
  for (WPARAM code : {static_cast<WPARAM>(PBT_APMRESUMEAUTOMATIC), static_cast<WPARAM>(PBT_APMRESUMESUSPEND)}) {
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_FALSE(topmost(window));
    SendMessageW(window, WM_POWERBROADCAST, code, 0);
    EXPECT_TRUE(topmost(window)) << code;
    EXPECT_TRUE(covers_monitor(window)) << code;
  }
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 1);
  EXPECT_TRUE(topmost(window));

  // Unlocked, a resume leaves the window where it is.
  page->send({{"id", 2}, {"cmd", "set_system_lock_mode"}, {"args", {{"locked", false}}}});
  SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
  EXPECT_FALSE(topmost(window));
  EXPECT_FALSE(covers_monitor(window));
}

void pump_for(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  MSG msg;
  while (GetTickCount64() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// What the child does to the locked window itself; the shell answers at once, without waiting for
// the page's 5-second re-assertion.
TEST_F(Win32Shell, WhileLockedAMinimiseOrMoveIsUndoneByTheShellItself) {
  struct attempt {
    const char* name;
    void (*run)(HWND);
  } attempts[] = {
      {"minimise (Win+D, Win+M)", [](HWND w) { ShowWindow(w, SW_MINIMIZE); }},
      {"move and shrink", [](HWND w) { SetWindowPos(w, nullptr, 50, 40, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE); }},
  };
  auto shell = build();
  ASSERT_TRUE(shell && window != nullptr);
  page->send({{"id", 1}, {"cmd", "set_system_lock_mode"}, {"args", {{"locked", true}}}});
  ASSERT_TRUE(covers_monitor(window));
  for (const auto& a : attempts) {
    a.run(window);
    pump_for(400);
    EXPECT_FALSE(IsIconic(window)) << a.name;
    EXPECT_TRUE(covers_monitor(window)) << a.name;
    EXPECT_TRUE(topmost(window)) << a.name;
  }
}

// Alt+Space and the menu's Move item on the real locked window: the window procedure refuses them,
// so no menu or move loop starts (either would hold this call until it is cancelled).
TEST_F(Win32Shell, WhileLockedTheSystemMenuAndItsMoveItemDoNothing) {
  struct attempt {
    const char* name;
    WPARAM command;
    LPARAM key;
  } attempts[] = {
      {"Alt+Space", SC_KEYMENU, ' '}, {"Alt alone", SC_KEYMENU, 0},      {"Move item", SC_MOVE, 0},
      {"Size item", SC_SIZE, 0},      {"Minimize item", SC_MINIMIZE, 0},
  };
  auto shell = build();
  ASSERT_TRUE(shell && window != nullptr);
  page->send({{"id", 1}, {"cmd", "set_system_lock_mode"}, {"args", {{"locked", true}}}});
  ASSERT_TRUE(covers_monitor(window));
  for (const auto& a : attempts) {
    // Should a menu or move loop start, it is cancelled after 3 s and the case fails.
    HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool stuck = false;
    std::thread canceller([&] {
      if (WaitForSingleObject(answered, 3000) == WAIT_OBJECT_0) return;
      stuck = true;
      while (WaitForSingleObject(answered, 100) != WAIT_OBJECT_0) PostMessageW(window, WM_CANCELMODE, 0, 0);
    });
    SendMessageW(window, WM_SYSCOMMAND, a.command, a.key);
    SetEvent(answered);
    canceller.join();
    CloseHandle(answered);
    pump_for(100);
    EXPECT_FALSE(stuck) << a.name << ": the system menu or a move loop opened";
    EXPECT_FALSE(IsIconic(window)) << a.name;
    EXPECT_TRUE(covers_monitor(window)) << a.name;
  }
}

TEST_F(Win32Shell, WhileUnlockedAMinimiseStays) {
  auto shell = build();
  ASSERT_TRUE(shell && window != nullptr);
  ShowWindow(window, SW_MINIMIZE);
  pump_for(200);
  EXPECT_TRUE(IsIconic(window));
}

TEST_F(Win32Shell, SetupAddsTheTrayIconAndTheLoopEndsWithTheApprovedExit) {
  std::vector<std::string> log;
  bool tray_present = false;
  bool tray_back = false;
  win32_window_shell* built = nullptr;
  parts.setup = [&](shell_app& app) {
    auto done = run_setup_step(app, [&](std::string_view message, const json&) { log.emplace_back(message); });
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = built->tray_window();
    data.uID = 1;
    tray_present = data.hWnd != nullptr && data.hWnd != window && Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    // A restarted taskbar knows no icons; the broadcast "TaskbarCreated" brings ours back.
    Shell_NotifyIconW(NIM_DELETE, &data);
    SendMessageW(data.hWnd, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    tray_back = Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    // What the page does after a guardian signed in; handled once the loop runs.
    PostMessageW(window, WM_NULL, 0, 0);
    page->send({{"id", 9}, {"cmd", "approved_exit"}, {"args", json::object()}});
    return done;
  };
  auto shell = build();
  ASSERT_TRUE(shell && window != nullptr);
  built = shell.get();

  auto ended = shell->run();
  ASSERT_TRUE(ended.has_value()) << ended.error();
  EXPECT_EQ(*ended, 0);
  EXPECT_TRUE(tray_present) << "the icon belongs to a hidden window of its own, not the main window";
  EXPECT_TRUE(tray_back);
  EXPECT_TRUE(log.empty()) << "the keyboard hook installs under Wine: " << (log.empty() ? "" : log[0]);
}

TEST_F(Win32Shell, RunReportsAFailingSetupStep) {
  parts.setup = [](shell_app&) -> status { return fail("Could not add the tray icon."); };
  auto shell = build();
  ASSERT_TRUE(shell);
  auto ended = shell->run();
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error(), "Could not add the tray icon.");
}

TEST_F(Win32Shell, BuildFailsWithThePagesErrorAndLeavesNoWindow) {
  auto shell =
      build_win32_shell(parts, [](HWND, const window_config&, page_message_sink) -> result<std::unique_ptr<page_host>> {
        return fail("no page here");
      });
  ASSERT_FALSE(shell.has_value());
  EXPECT_EQ(shell.error(), "no page here");
  EXPECT_EQ(FindWindowW(L"NorvikMainWindow", nullptr), nullptr);
}

TEST_F(Win32Shell, WithoutTheRuntimeTheWebViewCannotBeBuilt) {
  const auto profile = std::filesystem::temp_directory_path() / "norvik-webview-test";
  auto shell = build_win32_shell(parts, webview_page_factory(profile));
  ASSERT_FALSE(shell.has_value());
  EXPECT_EQ(shell.error(), "The WebView2 runtime is not installed.");
}

// The registry value naming the runtime's folder, in this test prefix's current-user hive; removed
// again at the end of the test.
class runtime_registration {
 public:
  explicit runtime_registration(const std::filesystem::path& folder, HKEY root = HKEY_LOCAL_MACHINE) : root_(root) {
    HKEY key = nullptr;
    created_ = RegCreateKeyExW(root_, webview_client_state_key, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr,
                               &key, nullptr) == ERROR_SUCCESS;
    if (!created_) return;
    const std::wstring value = folder.wstring();
    RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  ~runtime_registration() {
    if (created_) RegDeleteKeyExW(root_, webview_client_state_key, KEY_WOW64_32KEY, 0);
  }
  bool created() const { return created_; }

 private:
  HKEY root_;
  bool created_ = false;
};

// HKCU is the user's own: a runtime named there (the child's DLL) is never loaded.
TEST(WebviewRuntime, ARuntimeNamedOnlyForTheUserIsNotFound) {
  platform::testing::temp_folder folder;
  runtime_registration registration(folder.path(), HKEY_CURRENT_USER);
  ASSERT_TRUE(registration.created());
  const auto dll = webview_runtime_dll(folder.path());
  std::filesystem::create_directories(dll.parent_path());
  ASSERT_TRUE(platform::real_files().write_whole(dll, "not a library").has_value());
  auto found = find_webview_runtime();
  ASSERT_FALSE(found.has_value()) << found.value();
  EXPECT_EQ(found.error(), "The WebView2 runtime is not installed.");
}

TEST(WebviewRuntime, IsFoundThroughTheRegistryAndAFolderWithoutItsDllOrWithAFolderInItsPlaceDoesNotCount) {
  platform::testing::temp_folder folder;
  runtime_registration registration(folder.path());
  ASSERT_TRUE(registration.created());
  auto missing = find_webview_runtime();
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "The WebView2 runtime is not installed.");

  const auto dll = webview_runtime_dll(folder.path());
  EXPECT_EQ(dll, folder.path() / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll");
  std::filesystem::create_directories(dll);
  EXPECT_FALSE(find_webview_runtime().has_value()) << "a folder under the library's name is no runtime";
  std::filesystem::remove(dll);
  ASSERT_TRUE(platform::real_files().write_whole(dll, "not a library").has_value());
  auto found = find_webview_runtime();
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(*found, dll);
}

TEST(WebviewRuntime, ARuntimeThatCannotBeLoadedFailsTheBuild) {
  platform::testing::temp_folder folder;
  runtime_registration registration(folder.path());
  ASSERT_TRUE(registration.created());
  const auto dll = webview_runtime_dll(folder.path());
  std::filesystem::create_directories(dll.parent_path());
  ASSERT_TRUE(platform::real_files().write_whole(dll, "not a library").has_value());

  command_table commands;
  shell_parts parts;
  parts.window = main_window_config();
  parts.commands = &commands;
  auto shell = build_win32_shell(parts, webview_page_factory(folder.path() / "profile"));
  ASSERT_FALSE(shell.has_value());
  EXPECT_TRUE(shell.error().starts_with("Could not load the WebView2 runtime: ")) << shell.error();
}

// The client's start as the process entry runs it, with the target-user gate passed: the shipped
// shell cannot be built without the runtime, so the client ends with 101, says why on standard
// error and leaves the same line in the install log.
TEST(ClientWithoutWebviewRuntime, EndsWith101AndWritesTheReasonToTheInstallLog) {
  host::testing::scratch_machine_data machine;
  if (!machine.ready()) GTEST_SKIP() << machine.refusal();
  auto store = platform::testing::real_system();
  std::vector<std::string> stderr_lines;
  entry_seams seams;
  seams.is_target_user = []() -> result<bool> { return true; };
  seams.claim_instance = [] { return platform::instance_claim::acquired; };
  seams.build_commands = [] { return command_table{}; };
  seams.build_shell = [&store](const command_table& table) -> result<shell_runner> {
    auto shell = build_window_shell(client_shell_parts(table, store));
    if (!shell) return std::unexpected(shell.error());
    return shell_runner{[owned = std::shared_ptr<window_shell>(std::move(*shell))] { return owned->run(); }};
  };
  seams.write_stderr = [&](std::string_view line) { stderr_lines.emplace_back(line); };

  EXPECT_EQ(run_process_entry({"norvik-client.exe"}, store, seams), 101);
  EXPECT_EQ(stderr_lines, std::vector<std::string>{"failed to build Norvik: The WebView2 runtime is not installed."});
  auto log = platform::real_files().read_whole(machine.path() / "logs" / "install.log");
  ASSERT_TRUE(log.has_value()) << log.error();
  EXPECT_TRUE(std::regex_match(
      *log, std::regex("unix:[1-9][0-9]* failed to build Norvik: The WebView2 runtime is not installed\\.\n")))
      << *log;
  EXPECT_EQ(FindWindowW(L"NorvikMainWindow", nullptr), nullptr);
}

// The shipped executable, started beside this test with the prefix's machine data folder cleared: no
// target user is recorded, so the client gets as far as building its window.
TEST(NorvikClientExe, WithoutTheRuntimeEndsWith101AndSaysWhy) {
  host::testing::scratch_machine_data machine;
  if (!machine.ready()) GTEST_SKIP() << machine.refusal();
  const auto exe = platform::real_environment().executable_path().value().parent_path() / "norvik-client.exe";
  auto ran = platform::real_processes().run_captured({exe, {}, true});
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(ran->exit_code, 101u);
  // Standard error is a text stream on Windows: the line ends with CR LF.
  EXPECT_EQ(ran->err, "failed to build Norvik: The WebView2 runtime is not installed.\r\n");
  auto log = platform::real_files().read_whole(machine.path() / "logs" / "install.log");
  ASSERT_TRUE(log.has_value()) << log.error();
  EXPECT_TRUE(std::regex_match(
      *log, std::regex("unix:[1-9][0-9]* failed to build Norvik: The WebView2 runtime is not installed\\.\n")))
      << *log;
}

// The child starts the client with PROGRAMDATA pointing at a folder of their own (or sets it with
// setx), where no enrolment marker and no install log are: the client must still use the OS's folder.
TEST(NorvikClientExe, AProgramdataVariableTheChildSetsDoesNotMoveTheMachineData) {
  host::testing::scratch_machine_data machine;
  if (!machine.ready()) GTEST_SKIP() << machine.refusal();
  platform::testing::temp_folder child;
  const auto exe = platform::real_environment().executable_path().value().parent_path() / "norvik-client.exe";
  auto ran = [&] {
    const platform::testing::scoped_variable child_value(L"PROGRAMDATA", child.path().wstring().c_str());
    return platform::real_processes().run_captured({exe, {}, true});
  }();
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(ran->exit_code, 101u);
  EXPECT_FALSE(std::filesystem::exists(child.path() / "Norvik")) << "the client used the child's folder";
  auto log = platform::real_files().read_whole(machine.path() / "logs" / "install.log");
  ASSERT_TRUE(log.has_value()) << "the client did not log in the machine data folder: " << log.error();
  EXPECT_NE(log->find("failed to build Norvik"), std::string::npos) << *log;
}

// Another program of the session creates the single-instance mutex first (one line of PowerShell
// does). The client must still start: here it gets as far as building its window, as above.
TEST(NorvikClientExe, ASquattedMutexDoesNotStopTheStart) {
  host::testing::scratch_machine_data machine;
  if (!machine.ready()) GTEST_SKIP() << machine.refusal();
  HANDLE squatter = CreateMutexW(nullptr, TRUE, L"Local\\NorvikClientMainInstance");
  ASSERT_NE(squatter, nullptr);
  const auto exe = platform::real_environment().executable_path().value().parent_path() / "norvik-client.exe";
  auto ran = platform::real_processes().run_captured({exe, {}, true});
  CloseHandle(squatter);
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(ran->exit_code, 101u) << "the client ended at the squatted mutex";
}

}  // namespace
}  // namespace norvik::host
