// norvik-client.exe under Wine with the stand-in web view runtime (built beside this test): the
// stand-in is registered in this prefix the way the real runtime is, records every call the host
// makes and plays what a page does, so these tests see the host as it runs on a family PC.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/core/json.h"
#include "host/core/scratch_machine_data_win.h"
#include "host/shell/webview_host_win.h"
#include "host/shell/window_shell.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/platform_test_support.h"
#include "platform/processes.h"
#include "platform/scoped_variable_win.h"

namespace norvik {
namespace {

std::filesystem::path beside_test(const std::filesystem::path& name) {
  return platform::real_environment().executable_path().value().parent_path() / name;
}

constexpr std::string_view app_page = "https://norvik.app/index.html";

class StandInClient : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!machine.ready()) GTEST_SKIP() << machine.refusal();
    runtime = folder.path() / "runtime" / "1.0.0.0";
    const auto dll = host::webview_runtime_dll(runtime);
    std::filesystem::create_directories(dll.parent_path());
    std::filesystem::copy_file(beside_test("webview-standin/EmbeddedBrowserWebView.dll"), dll);
    control = folder.path() / "runtime" / "standin";
    std::filesystem::create_directories(control);
    // The host keeps its incidents in the user's folder until a page confirms them: each test starts
    // without an earlier test's.
    std::error_code ignored;
    std::filesystem::remove(
        platform::real_environment().roaming_app_data().value() / "Norvik" / "Norvik" / "data" / "host_incidents.json",
        ignored);
    arrange();
    if (HasFatalFailure() || IsSkipped()) return;
    if (register_at_start()) register_runtime();
    launch();
    if (page_expected_at_start()) {
      ASSERT_FALSE(wait_for([](const json& r) { return is_page_load(r, 200); }).is_null())
          << "the start page was never served";
    }
  }

  // What a test puts in place before the client starts.
  virtual void arrange() {}
  virtual bool page_expected_at_start() const { return true; }
  virtual bool register_at_start() const { return true; }

  // The runtime registered where an installed runtime is: under HKLM (the machine's, not the user's).
  void register_runtime() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, host::webview_client_state_key, 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    registered = true;
    const std::wstring value = runtime.wstring();
    RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }

  void launch() {
    std::wstring command = L"\"" + beside_test("norvik-client.exe").wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &client));
    CloseHandle(client.hThread);
  }

  // How the stand-in misbehaves (read at each environment creation).
  void set_modes(const json& modes) {
    std::ofstream out(control / "modes.json", std::ios::binary | std::ios::trunc);
    out << modes.dump();
  }

  void enrol() {
    std::filesystem::create_directories(machine.path());
    ASSERT_TRUE(platform::real_files().write_whole(machine.path() / "enrolled", "S-1-5-21-1-2-3-1001").has_value());
  }

  void TearDown() override {
    if (client.hProcess != nullptr) {
      if (WaitForSingleObject(client.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(client.hProcess, 1);
      WaitForSingleObject(client.hProcess, 10000);
      CloseHandle(client.hProcess);
    }
    if (registered) RegDeleteKeyExW(HKEY_LOCAL_MACHINE, host::webview_client_state_key, KEY_WOW64_32KEY, 0);
  }

  static bool is_page_load(const json& r, int status) {
    return r.value("event", "") == "WebResourceRequested" && r.value("uri", "") == app_page && r.contains("response") &&
           r["response"]["status"] == status;
  }

  // What a page does; the stand-in picks it up from its message loop.
  void raise(const json& command) {
    std::ofstream out(control / "inbox.jsonl", std::ios::binary | std::ios::app);
    out << command.dump() + "\n";
  }

  void send(std::string_view source, const json& message) {
    raise({{"raise", "WebMessageReceived"}, {"source", source}, {"message", message}});
  }

  std::vector<json> records() const {
    std::vector<json> out;
    std::ifstream in(control / "record.jsonl", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty()) out.push_back(json::parse(line, nullptr, false));
    }
    return out;
  }

  std::size_t count(const std::function<bool(const json&)>& match) const {
    std::size_t n = 0;
    for (const auto& r : records()) n += match(r) ? 1 : 0;
    return n;
  }

  // The `nth` (from 1) record that matches, once it is there; null after `limit`.
  json wait_for(const std::function<bool(const json&)>& match, std::size_t nth = 1,
                std::chrono::seconds limit = std::chrono::seconds(30)) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      std::size_t seen = 0;
      for (const auto& r : records()) {
        if (match(r) && ++seen == nth) return r;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
  }

  static std::function<bool(const json&)> call(std::string_view name) {
    return [name = std::string(name)](const json& r) { return r.value("call", "") == name; };
  }

  // The host's answer to the bridge call with this id (a command's number, a window function's
  // text), parsed.
  json answer(const json& id) const {
    const json posted = wait_for([&id](const json& r) {
      if (r.value("call", "") != "PostWebMessageAsJson") return false;
      const json message = json::parse(r.value("json", ""), nullptr, false);
      return message.is_object() && message.contains("id") && message["id"] == id;
    });
    return posted.is_null() ? posted : json::parse(posted.value("json", ""));
  }

  json request(std::string_view uri, int context, std::string_view method) {
    raise({{"raise", "WebResourceRequested"}, {"uri", uri}, {"context", context}, {"method", method}});
    return wait_for([&](const json& r) {
      return r.value("event", "") == "WebResourceRequested" && r.value("uri", "") == uri &&
             r.value("method", "") == method;
    });
  }

  bool client_running() const { return WaitForSingleObject(client.hProcess, 0) == WAIT_TIMEOUT; }

  // The approved exit through the bridge: the client ends with status 0.
  void end_client() {
    send(app_page, json{{"id", 99}, {"cmd", "approved_exit"}, {"args", json::object()}}.dump());
    ASSERT_EQ(WaitForSingleObject(client.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(client.hProcess, &code);
    EXPECT_EQ(code, 0u);
  }

  void expect_every_call_on_the_ui_thread_and_expected() const {
    for (const auto& r : records()) {
      EXPECT_TRUE(r.value("ui_thread", false)) << r.dump();
      EXPECT_NE(r.value("call", ""), "unexpected") << r.dump();
      EXPECT_FALSE(r.contains("error")) << r.dump();
    }
  }

  // The client's machine data folder comes from the OS: the build's Wine prefix's own, cleared for the test.
  host::testing::scratch_machine_data machine;
  platform::testing::temp_folder folder;
  std::filesystem::path runtime;
  std::filesystem::path control;
  bool registered = false;
  PROCESS_INFORMATION client{};
};

TEST_F(StandInClient, ServesTheInterfaceFromMemoryAndLeavesTheServiceToTheNetwork) {
  EXPECT_EQ(records().front().value("call", ""), "CreateWebViewEnvironmentWithOptionsInternal");
  EXPECT_FALSE(
      wait_for([](const json& r) { return r.value("call", "") == "Navigate" && r["uri"] == app_page; }).is_null());
  const json filter = wait_for(call("AddWebResourceRequestedFilter"));
  EXPECT_EQ(filter.value("uri", ""), "https://norvik.app/*");
  EXPECT_EQ(filter.value("context", -1), 0);
  EXPECT_EQ(count(call("AddWebResourceRequestedFilter")), 1u);

  const json page = wait_for([](const json& r) { return is_page_load(r, 200); });
  const std::string headers = page["response"].value("headers", "");
  EXPECT_NE(headers.find("Content-Type: text/html"), std::string::npos) << headers;
  const std::string service = host::main_window_config().service_origin;
  ASSERT_FALSE(service.empty());
  EXPECT_NE(headers.find("Content-Security-Policy: "), std::string::npos) << headers;
  // The service and its push socket, nothing else.
  const std::string socket =
      service.starts_with("https://") ? "wss://" + service.substr(8) : "ws://" + service.substr(service.find("//") + 2);
  EXPECT_NE(headers.find("connect-src 'self' " + service + " " + socket + ";"), std::string::npos) << headers;
  EXPECT_NE(page["response"].value("body", "").find("<"), std::string::npos);

  // The page's calls to its service and their CORS preflights, and any other address, are not
  // answered by the host: they go to the network (where the page policy decides what may load).
  for (const auto& [uri, context, method] :
       {std::tuple{service + "/rest/v1/rpc/get_client_control_state", 8, "POST"},
        std::tuple{service + "/rest/v1/rpc/get_client_control_state", 8, "OPTIONS"},
        std::tuple{service + "/auth/v1/token?grant_type=password", 7, "POST"},
        std::tuple{std::string("https://evil.example/script.js"), 6, "GET"}}) {
    const json seen = request(uri, context, method);
    ASSERT_FALSE(seen.is_null()) << uri;
    EXPECT_TRUE(seen.value("network", false)) << seen.dump();
    EXPECT_FALSE(seen.contains("response")) << seen.dump();
  }
  const json missing = request("https://norvik.app/assets/no-such-file.js", 6, "GET");
  ASSERT_TRUE(missing.contains("response")) << missing.dump();
  EXPECT_EQ(missing["response"]["status"], 404);

  // Settings as the host sets them: no developer tools, context menu, zoom or browser keys.
  for (const auto& [setting, value] :
       {std::pair{"put_IsWebMessageEnabled", true}, std::pair{"put_AreDevToolsEnabled", false},
        std::pair{"put_AreDefaultContextMenusEnabled", false}, std::pair{"put_IsZoomControlEnabled", false},
        std::pair{"put_AreBrowserAcceleratorKeysEnabled", false}, std::pair{"put_AreHostObjectsAllowed", false}}) {
    const json set = wait_for(call(setting));
    ASSERT_FALSE(set.is_null()) << setting;
    EXPECT_EQ(set.value("value", !value), value) << setting;
  }
  const json script = wait_for(call("AddScriptToExecuteOnDocumentCreated"));
  EXPECT_NE(script.value("script", "").find("window.open"), std::string::npos);

  // Moving the window tells the web view, so popups and the input method follow.
  HWND window = FindWindowW(L"NorvikMainWindow", nullptr);
  ASSERT_NE(window, nullptr);
  const std::size_t before = count(call("NotifyParentWindowPositionChanged"));
  SetWindowPos(window, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_FALSE(wait_for(call("NotifyParentWindowPositionChanged"), before + 1).is_null());

  end_client();
  expect_every_call_on_the_ui_thread_and_expected();
}

TEST_F(StandInClient, AnswersThePagesCallsAndRefusesEveryOtherSenderAndDestination) {
  send(app_page, json{{"id", 1}, {"cmd", "get_active_window"}, {"args", json::object()}}.dump());
  const json first = answer(1);
  ASSERT_FALSE(first.is_null());
  EXPECT_EQ(first["ok"], true) << first.dump();

  // Another origin's call runs nothing: were approved_exit run, the client would end.
  send("https://evil.example/", json{{"id", 2}, {"cmd", "approved_exit"}, {"args", json::object()}}.dump());
  send("https://norvik.app.evil.example/", json{{"id", 3}, {"cmd", "approved_exit"}, {"args", json::object()}}.dump());
  // A message that is not text is not a call.
  send(app_page, json{{"id", 4}, {"cmd", "approved_exit"}, {"args", json::object()}});
  send(app_page, json{{"id", 5}, {"cmd", "get_active_window"}, {"args", json::object()}}.dump());
  ASSERT_FALSE(answer(5).is_null());
  EXPECT_TRUE(client_running());
  for (int refused : {2, 3, 4}) {
    EXPECT_EQ(count([refused](const json& r) {
                return r.value("call", "") == "PostWebMessageAsJson" &&
                       r.value("json", "").find("\"id\":" + std::to_string(refused) + ",") != std::string::npos;
              }),
              0u)
        << refused;
  }

  // The page and its frames stay on the app origin.
  struct navigation_case {
    std::string uri;
    bool frame;
    bool cancelled;
  };
  for (const auto& c : {navigation_case{"https://evil.example/", false, true},
                        navigation_case{"https://norvik.app.evil.example/index.html", false, true},
                        navigation_case{"file:///C:/users/index.html", false, true},
                        navigation_case{"https://evil.example/frame.html", true, true},
                        navigation_case{"https://norvik.app/index.html?from=frame", true, false},
                        navigation_case{"https://norvik.app/index.html#top", false, false}}) {
    raise({{"raise", "NavigationStarting"}, {"uri", c.uri}, {"frame", c.frame}});
    const json seen = wait_for([&](const json& r) {
      return r.value("event", "").ends_with("NavigationStarting") && r.value("uri", "") == c.uri;
    });
    ASSERT_FALSE(seen.is_null()) << c.uri;
    EXPECT_EQ(seen.value("event", ""), c.frame ? "FrameNavigationStarting" : "NavigationStarting");
    EXPECT_EQ(seen.value("cancelled", !c.cancelled), c.cancelled) << c.uri;
  }

  end_client();
  expect_every_call_on_the_ui_thread_and_expected();
}

TEST_F(StandInClient, RunsThePagesWindowFunctionsOnTheWindowAndOnlyCloseWhileLocked) {
  HWND window = FindWindowW(L"NorvikMainWindow", nullptr);
  ASSERT_NE(window, nullptr);
  const auto run = [&](const std::string& id, const std::string& function) {
    send(app_page, json{{"id", id}, {"window", function}}.dump());
    return answer(id);
  };
  const auto exit_requests = [&] {
    return count([](const json& r) {
      return r.value("call", "") == "PostWebMessageAsJson" &&
             r.value("json", "").find("\"event\":\"request-exit-auth\"") != std::string::npos;
    });
  };

  EXPECT_EQ(run("window-1", "toggle_maximize")["ok"], true);
  EXPECT_TRUE(IsZoomed(window));
  EXPECT_EQ(run("window-2", "toggle_maximize")["ok"], true);
  EXPECT_FALSE(IsZoomed(window));
  EXPECT_EQ(run("window-3", "minimize")["ok"], true);
  EXPECT_TRUE(IsIconic(window));
  ShowWindow(window, SW_RESTORE);

  // Close is a close request: the page is asked for the guardian's sign-in, the client runs on.
  EXPECT_EQ(run("window-4", "close")["ok"], true);
  EXPECT_EQ(exit_requests(), 1u);
  EXPECT_TRUE(client_running());

  // Another origin's window function runs nothing and gets no answer.
  send("https://evil.example/", json{{"id", "window-5"}, {"window", "minimize"}}.dump());
  EXPECT_EQ(run("window-6", "toggle_maximize")["ok"], true);
  EXPECT_FALSE(IsIconic(window));
  EXPECT_EQ(count([](const json& r) {
              return r.value("call", "") == "PostWebMessageAsJson" &&
                     r.value("json", "").find("window-5") != std::string::npos;
            }),
            0u);
  EXPECT_EQ(run("window-7", "toggle_maximize")["ok"], true);

  send(app_page, json{{"id", 1}, {"cmd", "set_system_lock_mode"}, {"args", {{"locked", true}}}}.dump());
  ASSERT_EQ(answer(1)["ok"], true);
  const json refused = run("window-8", "minimize");
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["error"], "Window functions are disabled while Norvik is locked.");
  EXPECT_FALSE(IsIconic(window));
  EXPECT_EQ(run("window-9", "close")["ok"], true);
  EXPECT_EQ(exit_requests(), 2u);

  end_client();
  expect_every_call_on_the_ui_thread_and_expected();
}

TEST_F(StandInClient, ReloadsThePageAfterItsProcessFailsAndStaysLocked) {
  send(app_page, json{{"id", 1}, {"cmd", "set_system_lock_mode"}, {"args", {{"locked", true}}}}.dump());
  ASSERT_EQ(answer(1)["ok"], true);

  // The page's process ended: the page is loaded again from memory.
  raise({{"raise", "ProcessFailed"}, {"kind", 1}});
  EXPECT_FALSE(wait_for(call("Reload")).is_null());
  EXPECT_FALSE(wait_for([](const json& r) { return is_page_load(r, 200); }, 2).is_null());

  // The browser process ended, and is still going away 1.5 s later: the web view is made again once
  // it is gone (the profile folder is free then), and opens the start page.
  raise({{"raise", "ProcessFailed"}, {"kind", 0}, {"linger_ms", 1500}});
  EXPECT_FALSE(wait_for(call("CreateWebViewEnvironmentWithOptionsInternal"), 2).is_null());
  {
    const auto all = records();
    const auto gone =
        std::find_if(all.begin(), all.end(), [](const json& r) { return r.value("event", "") == "browser_gone"; });
    ASSERT_NE(gone, all.end()) << "the new environment was made while the old browser still ran";
    const auto remade = std::find_if(gone, all.end(), call("CreateWebViewEnvironmentWithOptionsInternal"));
    EXPECT_NE(remade, all.end()) << "the new environment was made before the old browser was gone";
  }
  EXPECT_FALSE(wait_for(call("CreateCoreWebView2Controller"), 2).is_null());
  EXPECT_FALSE(wait_for([](const json& r) { return is_page_load(r, 200); }, 3).is_null());
  EXPECT_FALSE(wait_for(call("Close")).is_null()) << "the dead controller is closed";
  EXPECT_FALSE(wait_for([](const json& r) {
                 return r.value("call", "") == "released" && r["object"] == "controller";
               }).is_null())
      << "and released";

  // The new page reaches the host, and the client is still locked.
  send(app_page, json{{"id", 2}, {"cmd", "start_window_drag"}, {"args", json::object()}}.dump());
  const json drag = answer(2);
  ASSERT_FALSE(drag.is_null());
  EXPECT_EQ(drag["ok"], false);
  EXPECT_EQ(drag["error"], "Window dragging is disabled while Norvik is locked.");
  HWND window = FindWindowW(L"NorvikMainWindow", nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

  // The page hears of both when it runs again, once: the failed page process and the time without
  // a web view.
  send(app_page, json{{"id", 3}, {"cmd", "take_host_incidents"}, {"args", json::object()}}.dump());
  const json taken = answer(3);
  ASSERT_EQ(taken["ok"], true) << taken.dump();
  std::vector<std::string> kinds;
  for (const auto& incident : taken["value"]) {
    kinds.push_back(incident.value("kind", ""));
    EXPECT_TRUE(incident.value("at", "").ends_with("Z")) << incident.dump();
    if (incident["kind"] == "webview_outage") {
      EXPECT_GT(incident.value("seconds", 0.0), 1.0) << "it lasted until the old browser was gone";
      EXPECT_EQ(incident.value("detail", ""), "The browser process ended.");
    }
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"renderer_failed", "webview_outage"})) << taken.dump();
  // Kept until the page says it has reported them.
  json ids = json::array();
  for (const auto& incident : taken["value"]) ids.push_back(incident["id"]);
  send(app_page, json{{"id", 4}, {"cmd", "confirm_host_incidents"}, {"args", {{"ids", ids}}}}.dump());
  EXPECT_EQ(answer(4)["ok"], true);
  send(app_page, json{{"id", 5}, {"cmd", "take_host_incidents"}, {"args", json::object()}}.dump());
  EXPECT_EQ(answer(5)["value"], json::array());

  end_client();
  expect_every_call_on_the_ui_thread_and_expected();
}

// The child's per-user environment (HKCU\Environment reaches every process it starts) names an
// inspector port and extra browser switches, and the web view runtime is named under HKCU too.
class StandInClientStartedByTheChild : public StandInClient {
 protected:
  void arrange() override {
    for (const auto& [name, value] :
         {std::pair{L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--remote-debugging-port=9222"},
          std::pair{L"webview2_user_data_folder", L"C:\\child"},
          std::pair{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"C:\\child\\browser"},
          std::pair{L"WEBKIT_INSPECTOR_SERVER", L"127.0.0.1:9271"}, std::pair{L"GTK_DEBUG", L"interactive"}}) {
      variables.emplace_back(std::make_unique<platform::testing::scoped_variable>(name, value));
    }
    variables.emplace_back(std::make_unique<platform::testing::scoped_variable>(L"NORVIK_TEST_UNRELATED", L"kept"));
  }
  std::vector<std::unique_ptr<platform::testing::scoped_variable>> variables;
};

TEST_F(StandInClientStartedByTheChild, NoneOfItsVariablesOrSwitchesReachTheRuntime) {
  const json created = wait_for(call("CreateWebViewEnvironmentWithOptionsInternal"));
  ASSERT_FALSE(created.is_null());
  ASSERT_TRUE(created["environment"].is_object()) << created.dump();
  for (const auto& [name, value] : created["environment"].items()) {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_FALSE(upper.starts_with("WEBVIEW2_") || upper.starts_with("WEBKIT_") || upper == "GTK_DEBUG")
        << name << "=" << value.dump();
  }
  EXPECT_EQ(created["environment"].value("NORVIK_TEST_UNRELATED", ""), "kept") << "the record shows the environment";
  EXPECT_NE(created.value("user_data_folder", "").find("Norvik"), std::string::npos) << created.dump();

  // An explicitly empty list of switches (not an unset one), the found runtime's version, nothing else.
  const json options = created["options"];
  ASSERT_TRUE(options.is_object()) << created.dump();
  EXPECT_EQ(options["additional_browser_arguments"], "") << options.dump();
  EXPECT_TRUE(options["language"].is_null()) << options.dump();
  EXPECT_EQ(options["target_compatible_browser_version"], "1.0.0.0") << options.dump();
  EXPECT_EQ(options["allow_single_sign_on"], false);
  EXPECT_EQ(options["claims_newer_options"], false);

  // window.open and links to new windows: handled, no window made.
  raise({{"raise", "NewWindowRequested"}, {"uri", "https://evil.example/"}});
  const json opened = wait_for([](const json& r) { return r.value("event", "") == "NewWindowRequested"; });
  ASSERT_FALSE(opened.is_null());
  EXPECT_TRUE(opened.value("handled", false));

  end_client();
  expect_every_call_on_the_ui_thread_and_expected();
}

// The client's own windows of one class.
std::vector<HWND> windows_of(DWORD process, const wchar_t* class_name) {
  struct search {
    DWORD process;
    const wchar_t* class_name;
    std::vector<HWND> found;
  } s{process, class_name, {}};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (owner == s->process && wcscmp(name, s->class_name) == 0 && IsWindowVisible(window))
          s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

std::vector<RECT> monitor_areas() {
  std::vector<RECT> out;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR, HDC, LPRECT area, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<RECT>*>(data)->push_back(*area);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

std::vector<UINT> keys_seen;

// A window of the test's own receives what the keyboard guard lets through.
LRESULT CALLBACK recording_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP)
    keys_seen.push_back(static_cast<UINT>(wparam));
  return DefWindowProcW(window, message, wparam, lparam);
}

INPUT key(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

// The Windows key pressed at the test's own focused window, followed by a marker key: the marker's
// release arriving shows the strokes were delivered; whether the Windows key came with it is the answer.
bool windows_key_gets_through() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = recording_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"norvik_outage_key_test";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                nullptr, wc.hInstance, nullptr);
  SetForegroundWindow(window);
  SetFocus(window);
  keys_seen.clear();
  std::vector<INPUT> strokes{key(VK_LWIN, false), key(VK_LWIN, true), key(VK_F9, false), key(VK_F9, true)};
  SendInput(static_cast<UINT>(strokes.size()), strokes.data(), sizeof(INPUT));
  for (int idle = 0; idle < 300;) {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ++idle;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (msg.message == WM_KEYUP && msg.wParam == VK_F9) break;
  }
  DestroyWindow(window);
  return std::count(keys_seen.begin(), keys_seen.end(), VK_LWIN) > 0;
}

// An enrolled PC whose web view cannot be made: the stand-in misbehaves as the case says.
struct outage_case {
  const char* name;
  json modes;  // "refuse_folder" is filled in with the client's own profile folder
  bool runtime_registered = true;
  std::chrono::seconds page_within{30};
};

class StandInOutage : public StandInClient, public ::testing::WithParamInterface<outage_case> {
 protected:
  void arrange() override {
    enrol();
    json modes = GetParam().modes;
    if (modes.contains("refuse_folder")) modes["refuse_folder"] = profile_folder().string();
    set_modes(modes);
  }
  bool page_expected_at_start() const override { return false; }
  bool register_at_start() const override { return GetParam().runtime_registered; }

  static std::filesystem::path profile_folder() {
    return platform::real_environment().roaming_app_data().value() / "Norvik" / "Norvik" / "webview";
  }
};

TEST_P(StandInOutage, CoversEveryMonitorWithTheKeyboardGuardOnAndTriesAgain) {
  const outage_case& c = GetParam();
  // The native cover, one window per monitor, each over its monitor and topmost; the client runs on.
  std::vector<HWND> covers;
  for (int i = 0; i < 400 && covers.size() < monitor_areas().size(); ++i) {
    covers = windows_of(client.dwProcessId, L"NorvikOutageCover");
    Sleep(100);
  }
  const auto monitors = monitor_areas();
  ASSERT_EQ(covers.size(), monitors.size()) << c.name;
  for (const RECT& monitor : monitors) {
    const bool covered = std::any_of(covers.begin(), covers.end(), [&](HWND cover) {
      RECT area{};
      GetWindowRect(cover, &area);
      return EqualRect(&area, &monitor) && (GetWindowLongPtrW(cover, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    });
    EXPECT_TRUE(covered) << c.name << ": monitor at " << monitor.left << "," << monitor.top;
  }
  EXPECT_TRUE(client_running()) << c.name;
  EXPECT_FALSE(windows_key_gets_through()) << c.name << ": the keyboard guard is off under the cover";

  if (!c.runtime_registered) register_runtime();  // installed meanwhile: the next attempt finds it
  const json page = wait_for([](const json& r) { return is_page_load(r, 200); }, 1, c.page_within);
  ASSERT_FALSE(page.is_null()) << c.name << ": the web view was never made again";
  for (int i = 0; i < 50 && !windows_of(client.dwProcessId, L"NorvikOutageCover").empty(); ++i) Sleep(100);
  EXPECT_TRUE(windows_of(client.dwProcessId, L"NorvikOutageCover").empty()) << c.name << ": the cover stayed";

  const auto creations = [&] {
    std::vector<json> out;
    for (const auto& r : records()) {
      if (r.value("call", "") == "CreateWebViewEnvironmentWithOptionsInternal") out.push_back(r);
    }
    return out;
  }();
  if (c.modes.contains("refuse_folder")) {
    // A fresh profile folder beside the refused one.
    ASSERT_GE(creations.size(), 2u);
    const std::string refused = profile_folder().string();
    EXPECT_EQ(creations.front().value("user_data_folder", ""), refused);
    const std::string fresh = creations.back().value("user_data_folder", "");
    EXPECT_TRUE(fresh.starts_with(refused + "-")) << fresh;
  } else if (c.runtime_registered) {
    EXPECT_GE(creations.size(), 2u) << c.name;
  }

  // The page hears how long it went without a web view, and why.
  send(app_page, json{{"id", 1}, {"cmd", "take_host_incidents"}, {"args", json::object()}}.dump());
  const json taken = answer(1);
  ASSERT_EQ(taken["ok"], true) << taken.dump();
  ASSERT_EQ(taken["value"].size(), 1u) << taken.dump();
  EXPECT_EQ(taken["value"][0]["kind"], "webview_outage");
  EXPECT_GT(taken["value"][0].value("seconds", 0.0), 0.0);
  EXPECT_FALSE(taken["value"][0].value("detail", "").empty());

  end_client();
}

INSTANTIATE_TEST_SUITE_P(Runtime, StandInOutage,
                         ::testing::Values(outage_case{"creation fails", {{"fail", 1}}},
                                           outage_case{"creation hangs", {{"hang", 1}}, true, std::chrono::seconds(60)},
                                           outage_case{"profile folder refused", {{"refuse_folder", ""}}},
                                           outage_case{"no runtime installed", json::object(), false,
                                                       std::chrono::seconds(40)}),
                         [](const ::testing::TestParamInfo<outage_case>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// Not enrolled (a development PC): a web view whose developer tools stay on is not used, and
// the start fails as without a runtime.
TEST(NorvikClientExeWithStandIn, DeveloperToolsThatStayOnFailTheStart) {
  host::testing::scratch_machine_data machine;
  if (!machine.ready()) GTEST_SKIP() << machine.refusal();
  platform::testing::temp_folder folder;
  const auto runtime = folder.path() / "runtime" / "1.0.0.0";
  const auto dll = host::webview_runtime_dll(runtime);
  std::filesystem::create_directories(dll.parent_path());
  std::filesystem::copy_file(beside_test("webview-standin/EmbeddedBrowserWebView.dll"), dll);
  std::filesystem::create_directories(folder.path() / "runtime" / "standin");
  {
    std::ofstream out(folder.path() / "runtime" / "standin" / "modes.json", std::ios::binary);
    out << R"({"refuse_settings": ["put_AreDevToolsEnabled"]})";
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, host::webview_client_state_key, 0, nullptr, 0,
                            KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring value = runtime.wstring();
  RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  auto ran = platform::real_processes().run_captured({beside_test("norvik-client.exe"), {}, true});
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, host::webview_client_state_key, KEY_WOW64_32KEY, 0);
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(ran->exit_code, 101u);
  EXPECT_NE(ran->err.find("Could not switch off the developer tools"), std::string::npos) << ran->err;
}

}  // namespace
}  // namespace norvik
