// norvik-client.exe under Wine with the stand-in web view runtime (built beside this test): the
// stand-in is registered in this prefix the way the real runtime is, records every call the host
// makes and plays what a page does, so these tests see the host as it runs on a family PC.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/core/json.h"
#include "host/core/scratch_machine_data_win.h"
#include "host/shell/webview_host_win.h"
#include "host/shell/window_shell.h"
#include "platform/environment.h"
#include "platform/platform_test_support.h"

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
    const auto runtime = folder.path() / "runtime" / "1.0.0.0";
    const auto dll = host::webview_runtime_dll(runtime);
    std::filesystem::create_directories(dll.parent_path());
    std::filesystem::copy_file(beside_test("webview-standin/EmbeddedBrowserWebView.dll"), dll);
    control = folder.path() / "runtime" / "standin";
    std::filesystem::create_directories(control);

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, host::webview_client_state_key, 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    registered = true;
    const std::wstring value = runtime.wstring();
    RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);

    std::wstring command = L"\"" + beside_test("norvik-client.exe").wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &client));
    CloseHandle(client.hThread);
    ASSERT_FALSE(wait_for([](const json& r) { return is_page_load(r, 200); }).is_null())
        << "the start page was never served";
  }

  void TearDown() override {
    if (client.hProcess != nullptr) {
      if (WaitForSingleObject(client.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(client.hProcess, 1);
      WaitForSingleObject(client.hProcess, 10000);
      CloseHandle(client.hProcess);
    }
    if (registered) RegDeleteKeyExW(HKEY_CURRENT_USER, host::webview_client_state_key, KEY_WOW64_32KEY, 0);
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

  // The `nth` (from 1) record that matches, once it is there; null after 30 s.
  json wait_for(const std::function<bool(const json&)>& match, std::size_t nth = 1) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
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
  EXPECT_NE(headers.find("connect-src 'self' " + service + ";"), std::string::npos) << headers;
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

  // The browser process ended: the web view is made again and opens the start page.
  raise({{"raise", "ProcessFailed"}, {"kind", 0}});
  EXPECT_FALSE(wait_for(call("CreateWebViewEnvironmentWithOptionsInternal"), 2).is_null());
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

  end_client();
  expect_every_call_on_the_ui_thread_and_expected();
}

}  // namespace
}  // namespace norvik
