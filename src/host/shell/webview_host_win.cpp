#include "host/shell/webview_host_win.h"

#include <shlwapi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/host_incidents.h"
#include "host/shell/com_callback_win.h"
#include "host/shell/outage_cover_win.h"
#include "host/shell/page_recovery.h"
#include "host/shell/ui_files.h"
#include "host/shell/webview2_abi.h"
#include "host/shell/webview_options_win.h"
#include "host/shell/webview_origin.h"
#include "host/shell/window_shell_bridge.h"
#include "platform/os_error.h"
#include "platform/utf16_win.h"

namespace norvik::host {
namespace {

using namespace wv2;

std::string hresult_text(HRESULT hr) { return platform::os_error_text(static_cast<std::uint32_t>(hr)); }

status check(HRESULT hr, std::string_view what) {
  if (SUCCEEDED(hr)) return {};
  return fail(std::string(what) + ": " + hresult_text(hr));
}

// Takes a string the runtime allocated for us and frees it.
std::string take_string(LPWSTR text) {
  if (text == nullptr) return {};
  std::string out = platform::to_utf8(text);
  CoTaskMemFree(text);
  return out;
}

std::optional<std::wstring> registry_folder(HKEY root) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, webview_client_state_key, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD bytes = 0;
  std::optional<std::wstring> out;
  if (RegGetValueW(key, nullptr, L"EBWebView", RRF_RT_REG_SZ, nullptr, nullptr, &bytes) == ERROR_SUCCESS &&
      bytes >= sizeof(wchar_t)) {
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(key, nullptr, L"EBWebView", RRF_RT_REG_SZ, nullptr, value.data(), &bytes) == ERROR_SUCCESS) {
      value.resize(wcsnlen(value.c_str(), value.size()));
      if (!value.empty()) out = std::move(value);
    }
  }
  RegCloseKey(key);
  return out;
}

// What one web view tells whoever keeps it.
struct page_events {
  // Once: the view is ready, or could not be made (with the runtime's code when it gave one).
  std::function<void(status, HRESULT)> created;
  // A process of the view failed (after creation); the view has already reloaded a failed page.
  std::function<void(int kind)> process_failed;
};

// One web view: one environment, its controller and the page in it.
class webview_page final : public page_host {
 public:
  webview_page(const window_config& config, page_message_sink sink, page_events events)
      : start_page_(config.start_page),
        content_policy_(page_content_policy(config.service_origin)),
        transparent_(config.transparent),
        dev_tools_(config.developer_tools),
        sink_(std::move(sink)),
        events_(std::move(events)) {}

  ~webview_page() override {
    alive_.reset();  // a handler the runtime calls later finds the view gone
    if (controller_) controller_->Close();
    if (browser_ != nullptr) CloseHandle(browser_);
  }

  // Starts the asynchronous creation; the outcome comes through page_events::created from this
  // thread's message loop (or at once, when the runtime refuses the call).
  void start(HWND parent, create_environment_fn create_environment, const std::filesystem::path& user_data,
             ICoreWebView2EnvironmentOptions* options) {
    parent_ = parent;
    user_data_ = user_data;
    auto on_environment =
        make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
            [this, alive = std::weak_ptr<int>(alive_)](HRESULT hr, ICoreWebView2Environment* environment) {
              if (alive.expired()) return S_OK;
              return environment_created(hr, environment);
            });
    const HRESULT hr = create_environment(true, 0, user_data_.c_str(), options, on_environment.get());
    if (FAILED(hr)) finish(fail("Could not create the WebView2 environment: " + hresult_text(hr)), hr);
  }

  // The browser process behind this view (SYNCHRONIZE access), taken over by the caller; null when
  // it could not be opened.
  HANDLE take_browser_process() { return std::exchange(browser_, nullptr); }

  void resize(const RECT& client) override {
    if (controller_) controller_->put_Bounds(client);
  }

  status post_json(std::string_view json_text) override {
    if (!view_) return fail("The web view is not ready.");
    const std::wstring text = platform::to_utf16(json_text);
    return check(view_->PostWebMessageAsJson(text.c_str()), "Could not post to the page");
  }

  void focus() override {
    if (controller_) controller_->MoveFocus(move_focus_programmatic);
  }

  // Popups and the input method's window are placed from the parent's position.
  void parent_moved() override {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  }

 private:
  HRESULT environment_created(HRESULT hr, ICoreWebView2Environment* environment) {
    if (FAILED(hr) || environment == nullptr) {
      finish(fail("Could not create the WebView2 environment: " + hresult_text(FAILED(hr) ? hr : E_POINTER)),
             FAILED(hr) ? hr : E_POINTER);
      return S_OK;
    }
    environment_ = com_ptr<ICoreWebView2Environment>::retain(environment);
    auto on_controller =
        make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
            [this, alive = std::weak_ptr<int>(alive_)](HRESULT result, ICoreWebView2Controller* controller) {
              if (alive.expired()) return S_OK;
              return controller_created(result, controller);
            });
    if (auto s = check(environment_->CreateCoreWebView2Controller(parent_, on_controller.get()),
                       "Could not create the WebView2 controller");
        !s) {
      finish(std::move(s), E_FAIL);
    }
    return S_OK;
  }

  HRESULT controller_created(HRESULT hr, ICoreWebView2Controller* controller) {
    if (FAILED(hr) || controller == nullptr) {
      finish(fail("Could not create the WebView2 controller: " + hresult_text(FAILED(hr) ? hr : E_POINTER)),
             FAILED(hr) ? hr : E_POINTER);
      return S_OK;
    }
    controller_ = com_ptr<ICoreWebView2Controller>::retain(controller);
    status ready = set_up();
    finish(std::move(ready), E_FAIL);
    return S_OK;
  }

  status set_up() {
    if (auto s = check(controller_->get_CoreWebView2(view_.put()), "Could not reach the web view"); !s) return s;
    if (auto s = apply_settings(); !s) return s;
    if (transparent_) clear_background();
    RECT client{};
    GetClientRect(parent_, &client);
    resize(client);
    if (auto s = serve_files(); !s) return s;
    if (auto s = receive_messages(); !s) return s;
    if (auto s = guard_navigation(); !s) return s;
    if (auto s = refuse_new_windows(); !s) return s;
    recover_from_failures();
    UINT32 browser_id = 0;
    if (SUCCEEDED(view_->get_BrowserProcessId(&browser_id)) && browser_id != 0) {
      browser_ = OpenProcess(SYNCHRONIZE, FALSE, browser_id);
    }
    const std::wstring script = platform::to_utf16(webview_document_script());
    auto on_script = make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
        [](HRESULT, LPCWSTR) { return S_OK; });
    if (auto s = check(view_->AddScriptToExecuteOnDocumentCreated(script.c_str(), on_script.get()),
                       "Could not add the page script");
        !s) {
      return s;
    }
    const std::wstring start = platform::to_utf16(std::string(webview_origin) + "/" + start_page_);
    return check(view_->Navigate(start.c_str()), "Could not open the start page");
  }

  // Every setting is checked: a runtime that keeps its developer tools, menu, zoom or browser keys
  // (reload, print, find) on would give the child a way around the page, so the view is not used.
  status apply_settings() {
    com_ptr<ICoreWebView2Settings> settings;
    if (auto s = check(view_->get_Settings(settings.put()), "Could not read the web view settings"); !s) return s;
    com_ptr<ICoreWebView2Settings3> settings3;
    if (auto s = check(settings->QueryInterface(ICoreWebView2Settings3::iid, reinterpret_cast<void**>(settings3.put())),
                       "The web view cannot switch off its browser keys");
        !s) {
      return s;
    }
    for (const auto& [done, what] : {
             std::pair{settings->put_IsWebMessageEnabled(TRUE), "Could not let the page post messages"},
             std::pair{settings->put_AreDevToolsEnabled(dev_tools_ ? TRUE : FALSE),
                       "Could not switch off the developer tools"},
             std::pair{settings->put_AreDefaultContextMenusEnabled(FALSE), "Could not switch off the context menu"},
             std::pair{settings->put_IsZoomControlEnabled(FALSE), "Could not switch off zooming"},
             std::pair{settings->put_IsStatusBarEnabled(FALSE), "Could not switch off the status bar"},
             std::pair{settings->put_AreHostObjectsAllowed(FALSE), "Could not switch off host objects"},
             std::pair{settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE), "Could not switch off the browser keys"},
         }) {
      if (auto s = check(done, what); !s) return s;
    }
    return {};
  }

  // window.open and target=_blank: no window is made (handled, with no window given back).
  status refuse_new_windows() {
    auto handler = make_callback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                 ICoreWebView2NewWindowRequestedEventArgs*>(
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
          if (args == nullptr) return E_POINTER;
          return args->put_Handled(TRUE);
        });
    event_token token{};
    return check(view_->add_NewWindowRequested(handler.get(), &token), "Could not refuse new windows");
  }

  void clear_background() {
    com_ptr<ICoreWebView2Controller2> controller2;
    if (SUCCEEDED(
            controller_->QueryInterface(ICoreWebView2Controller2::iid, reinterpret_cast<void**>(controller2.put())))) {
      controller2->put_DefaultBackgroundColor(color_argb{0, 0, 0, 0});
    }
  }

  status serve_files() {
    // Only the app origin is served from memory. Everything else (the service's REST calls and their
    // CORS preflights above all) goes to the network; the page policy and the navigation guard decide
    // what the page may load and where it may go.
    const std::wstring filter = platform::to_utf16(std::string(webview_origin) + "/*");
    if (auto s = check(view_->AddWebResourceRequestedFilter(filter.c_str(), all_resource_contexts),
                       "Could not filter the page's requests");
        !s) {
      return s;
    }
    auto handler = make_callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                 ICoreWebView2WebResourceRequestedEventArgs*>(
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return answer_request(args); });
    event_token token{};
    return check(view_->add_WebResourceRequested(handler.get(), &token), "Could not serve the interface files");
  }

  HRESULT answer_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
    if (args == nullptr) return E_POINTER;
    com_ptr<ICoreWebView2WebResourceRequest> request;
    if (HRESULT hr = args->get_Request(request.put()); FAILED(hr) || !request) return FAILED(hr) ? hr : E_POINTER;
    LPWSTR uri = nullptr;
    if (HRESULT hr = request->get_Uri(&uri); FAILED(hr)) return hr;
    const auto found = answer_resource_request(embedded_ui_files(), take_string(uri), start_page_, content_policy_);
    if (!found) return S_OK;  // not ours: no response set, so the request goes on to the network
    const resource_answer& answer = *found;
    com_ptr<IStream> body = com_ptr<IStream>::adopt(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()), static_cast<UINT>(answer.body.size())));
    if (!body) return E_OUTOFMEMORY;
    const std::wstring reason = platform::to_utf16(answer.reason);
    const std::wstring headers = platform::to_utf16(answer.headers);
    com_ptr<ICoreWebView2WebResourceResponse> response;
    if (HRESULT hr = environment_->CreateWebResourceResponse(body.get(), answer.status, reason.c_str(), headers.c_str(),
                                                             response.put());
        FAILED(hr)) {
      return hr;
    }
    return args->put_Response(response.get());
  }

  status receive_messages() {
    auto handler = make_callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                 ICoreWebView2WebMessageReceivedEventArgs*>(
        [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return message_received(args); });
    event_token token{};
    return check(view_->add_WebMessageReceived(handler.get(), &token), "Could not receive the page's messages");
  }

  HRESULT message_received(ICoreWebView2WebMessageReceivedEventArgs* args) {
    if (args == nullptr) return E_POINTER;
    LPWSTR source = nullptr;
    if (FAILED(args->get_Source(&source))) return S_OK;
    // Only the app's own page may call the host.
    if (!is_webview_app_url(take_string(source))) return S_OK;
    LPWSTR message = nullptr;
    if (FAILED(args->TryGetWebMessageAsString(&message))) return S_OK;  // not a string: not a call
    const std::string text = take_string(message);
    if (sink_) sink_(text);
    return S_OK;
  }

  // The page and every frame in it stay on the app origin: a navigation anywhere else, or one whose
  // address cannot be read, is cancelled. Without this guard nothing would keep the view on the
  // origin, so failing to register it fails the web view.
  status guard_navigation() {
    auto handler = make_callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                 ICoreWebView2NavigationStartingEventArgs*>(
        [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
          if (args == nullptr) return E_POINTER;
          LPWSTR uri = nullptr;
          const bool readable = SUCCEEDED(args->get_Uri(&uri));
          if (!readable || !is_webview_app_url(take_string(uri))) args->put_Cancel(TRUE);
          return S_OK;
        });
    event_token token{};
    if (auto s = check(view_->add_NavigationStarting(handler.get(), &token), "Could not guard the page's navigations");
        !s) {
      return s;
    }
    return check(view_->add_FrameNavigationStarting(handler.get(), &token), "Could not guard the frames' navigations");
  }

  // A crashed or hung page is loaded again from the files, and its controller starts again from the
  // stored state; the lock is native state and stays as it is. Whoever keeps the view hears of every
  // failure: when the browser process itself is gone, the view is dead and must be made anew.
  void recover_from_failures() {
    auto handler =
        make_callback<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>(
            [this, alive = std::weak_ptr<int>(alive_)](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
              if (alive.expired()) return S_OK;
              if (args == nullptr) return E_POINTER;
              int kind = -1;
              if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
              if ((kind == render_process_exited || kind == render_process_unresponsive) && view_) {
                (void)view_->Reload();
              }
              if (events_.process_failed) events_.process_failed(kind);  // may end this view: nothing after it
              return S_OK;
            });
    event_token token{};
    (void)view_->add_ProcessFailed(handler.get(), &token);  // without it the page is not recovered, nothing else
  }

  void finish(status outcome, HRESULT code) {
    if (finished_) return;
    finished_ = true;
    if (events_.created) events_.created(std::move(outcome), code);  // may end this view: nothing after it
  }

  std::string start_page_;
  std::string content_policy_;
  bool transparent_;
  bool dev_tools_;
  page_message_sink sink_;
  page_events events_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  HWND parent_ = nullptr;
  HANDLE browser_ = nullptr;
  std::filesystem::path user_data_;
  bool finished_ = false;
  com_ptr<ICoreWebView2Environment> environment_;
  com_ptr<ICoreWebView2Controller> controller_;
  com_ptr<ICoreWebView2> view_;
};

// Asked of the OS rather than the C++ library: the library's file operations
// bring its file streams along, about a seventh of the shipped executable.
bool is_file(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

constexpr UINT_PTR retry_timer = 1;
constexpr UINT_PTR limit_timer = 2;
constexpr UINT_PTR browser_timer = 3;
constexpr UINT_PTR cover_timer = 4;
constexpr UINT retire_message = WM_APP + 1;
constexpr UINT browser_poll_ms = 100;
constexpr UINT cover_reassert_ms = 1000;
constexpr wchar_t keeper_class_name[] = L"NorvikWebViewKeeper";

// The web view as the main window's page, kept alive: made again after its browser process is gone
// or its page's process failed three times in a minute, retried with back-off when it cannot be
// made, and, on an enrolled PC, a native cover over every monitor (with the keyboard guard on) for
// as long as there is no page. Everything runs on the event-loop thread.
class webview_keeper final : public page_host {
 public:
  webview_keeper(HWND parent, const window_config& config, page_message_sink sink, webview_host_options options)
      : parent_(parent),
        config_(config),
        sink_(std::move(sink)),
        options_(std::move(options)),
        data_folder_(options_.user_data_folder) {}

  ~webview_keeper() override {
    attempt_ = nullptr;
    owned_attempt_.reset();
    page_.reset();
    retired_.clear();
    if (browser_ != nullptr) CloseHandle(browser_);
    if (timers_ != nullptr) DestroyWindow(timers_);
  }

  // The first attempt, waited for on this thread's message loop. Its failure fails the start, except
  // on an enrolled PC: there the cover goes up and the attempts go on.
  status start() {
    if (auto made = make_timer_window(); !made) return made;
    attempt();
    while (attempt_) {
      MSG msg;
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) {
        if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
        return fail("The event loop ended while the web view was being created.");
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (page_ || options_.enrolled) return {};
    return fail(last_error_);
  }

  void resize(const RECT& client) override {
    if (page_) page_->resize(client);
  }
  status post_json(std::string_view json_text) override {
    if (!page_) return fail("The web view is not ready.");
    return page_->post_json(json_text);
  }
  void focus() override {
    if (page_) page_->focus();
  }
  void parent_moved() override {
    if (page_) page_->parent_moved();
  }

 private:
  status make_timer_window() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = timer_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = keeper_class_name;
    if (RegisterClassW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return fail(platform::last_os_error_text());
    }
    timers_ = CreateWindowExW(0, keeper_class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (timers_ == nullptr) return fail(platform::last_os_error_text());
    SetWindowLongPtrW(timers_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return {};
  }

  static LRESULT CALLBACK timer_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<webview_keeper*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr && message == WM_TIMER) {
      self->on_timer(wparam);
      return 0;
    }
    if (self != nullptr && message == retire_message) {
      self->retired_.clear();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  void on_timer(UINT_PTR id) {
    switch (id) {
      case retry_timer:
        KillTimer(timers_, retry_timer);
        attempt();
        return;
      case limit_timer:
        KillTimer(timers_, limit_timer);
        if (attempt_) {
          attempt_failed(
              "The web view was not ready within " + std::to_string(options_.creation_limit.count() / 1000) + " s.",
              E_ABORT);
        }
        return;
      case browser_timer:
        if (browser_ == nullptr || WaitForSingleObject(browser_, 0) != WAIT_TIMEOUT) {
          KillTimer(timers_, browser_timer);
          attempt();
        } else if (std::chrono::steady_clock::now() >= browser_deadline_) {
          // It does not end: made again later rather than beside a browser that still holds the folder.
          KillTimer(timers_, browser_timer);
          schedule_retry();
        }
        return;
      case cover_timer:
        cover();
        return;
      default:
        return;
    }
  }

  // One attempt at a web view; the outcome comes back through attempt_created.
  void attempt() {
    if (attempt_ || page_) return;
    if (browser_ != nullptr) {
      CloseHandle(browser_);
      browser_ = nullptr;
    }
    auto dll = find_webview_runtime();
    if (!dll) return attempt_failed(dll.error(), E_FAIL);
    HMODULE module = LoadLibraryExW(dll->c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr)
      return attempt_failed("Could not load the WebView2 runtime: " + platform::last_os_error_text(), E_FAIL);
    auto create = reinterpret_cast<create_environment_fn>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal")));
    if (create == nullptr) {
      return attempt_failed("The WebView2 runtime has no environment entry: " + platform::last_os_error_text(), E_FAIL);
    }
    // <runtime folder, named by its version>\EBWebView\x64\EmbeddedBrowserWebView.dll
    const std::wstring version = dll->parent_path().parent_path().parent_path().filename().wstring();
    auto options = make_environment_options(version);
    auto page = std::make_unique<webview_page>(
        config_, sink_,
        page_events{[this](status outcome, HRESULT code) { attempt_created(std::move(outcome), code); },
                    [this](int kind) { page_process_failed(kind); }});
    attempt_ = page.get();
    owned_attempt_ = std::move(page);
    SetTimer(timers_, limit_timer, static_cast<UINT>(options_.creation_limit.count()), nullptr);
    attempt_->start(parent_, create, data_folder_, options.get());
  }

  void attempt_created(status outcome, HRESULT code) {
    if (!outcome) return attempt_failed(outcome.error(), code);
    KillTimer(timers_, limit_timer);
    page_ = std::move(owned_attempt_);
    attempt_ = nullptr;
    failed_attempts_ = 0;
    RECT client{};
    GetClientRect(parent_, &client);
    page_->resize(client);
    if (outage_since_) {
      record_outage();
      cover_.clear();
      KillTimer(timers_, cover_timer);
    }
    if (IsWindowVisible(parent_) && GetForegroundWindow() == parent_) page_->focus();
  }

  void attempt_failed(std::string why, HRESULT code) {
    KillTimer(timers_, limit_timer);
    retire(std::move(owned_attempt_));
    attempt_ = nullptr;
    last_error_ = why;
    // A data folder the runtime may not use (its permissions taken away) is left for a fresh one
    // beside it; the old one stays as it is.
    if (code == E_ACCESSDENIED) data_folder_ = fresh_folder_beside(options_.user_data_folder);
    ++failed_attempts_;
    enter_outage(std::move(why));
    schedule_retry();
  }

  void page_process_failed(int kind) {
    if (kind == render_process_exited || kind == render_process_unresponsive) {
      record(std::string(renderer_failed_incident), std::nullopt,
             kind == render_process_exited ? "The page's process ended." : "The page's process stopped answering.");
      if (!recovery_.process_failed(std::chrono::steady_clock::now())) return;
      return remake("The page's process failed three times within a minute.");
    }
    if (kind == browser_process_exited) remake("The browser process ended.");
  }

  // The view is given up and made again once its browser process is gone (its data folder is free
  // then), or after a back-off when it does not end.
  void remake(std::string why) {
    if (browser_ != nullptr) CloseHandle(browser_);
    browser_ = page_ ? page_->take_browser_process() : nullptr;
    retire(std::move(page_));
    enter_outage(std::move(why));
    browser_deadline_ = std::chrono::steady_clock::now() + options_.browser_exit_limit;
    SetTimer(timers_, browser_timer, browser_poll_ms, nullptr);
  }

  void schedule_retry() {
    const auto delay = page_recovery::retry_delay(std::max(failed_attempts_, 1));
    SetTimer(timers_, retry_timer, static_cast<UINT>(std::chrono::milliseconds(delay).count()), nullptr);
  }

  void enter_outage(std::string detail) {
    if (!outage_since_) {
      outage_since_ = std::chrono::steady_clock::now();
      outage_started_ = std::chrono::system_clock::now();
      outage_detail_ = std::move(detail);
    }
    if (!options_.enrolled) return;
    if (options_.hold_lock) options_.hold_lock();
    cover();
    SetTimer(timers_, cover_timer, cover_reassert_ms, nullptr);
  }

  void cover() {
    std::vector<platform::screen_rect> monitors;
    if (options_.monitors != nullptr) {
      if (auto listed = options_.monitors->monitors(); listed && !listed->empty()) monitors = std::move(*listed);
    }
    if (monitors.empty()) {  // the whole desktop as one area rather than nothing
      const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
      const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
      monitors.push_back(
          {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)});
    }
    (void)cover_.cover(monitors);  // retried by the next re-assertion
  }

  void record_outage() {
    const std::chrono::duration<double> lasted = std::chrono::steady_clock::now() - *outage_since_;
    host_incident incident{std::string(webview_outage_incident), outage_started_, std::round(lasted.count() * 10) / 10,
                           outage_detail_};
    if (options_.incidents != nullptr) options_.incidents->record(std::move(incident));
    outage_since_.reset();
  }

  void record(std::string kind, std::optional<double> seconds, std::string detail) {
    if (options_.incidents == nullptr) return;
    options_.incidents->record({std::move(kind), std::chrono::system_clock::now(), seconds, std::move(detail)});
  }

  // A view is destroyed from the message loop, never from inside one of its own handlers.
  void retire(std::unique_ptr<webview_page> page) {
    if (!page) return;
    retired_.push_back(std::move(page));
    PostMessageW(timers_, retire_message, 0, 0);
  }

  static std::filesystem::path fresh_folder_beside(const std::filesystem::path& folder) {
    wchar_t suffix[32];
    swprintf(suffix, 32, L"-%llx",
             static_cast<unsigned long long>(GetTickCount64()) ^
                 (static_cast<unsigned long long>(GetCurrentProcessId()) << 40));
    return folder.parent_path() / (folder.filename().wstring() + suffix);
  }

  HWND parent_;
  window_config config_;
  page_message_sink sink_;
  webview_host_options options_;
  std::filesystem::path data_folder_;
  HWND timers_ = nullptr;
  std::unique_ptr<webview_page> page_;
  std::unique_ptr<webview_page> owned_attempt_;
  webview_page* attempt_ = nullptr;
  std::vector<std::unique_ptr<webview_page>> retired_;
  HANDLE browser_ = nullptr;
  std::chrono::steady_clock::time_point browser_deadline_{};
  int failed_attempts_ = 0;
  std::string last_error_ = "The web view could not be made.";
  page_recovery recovery_;
  outage_cover cover_;
  std::optional<std::chrono::steady_clock::time_point> outage_since_;
  std::chrono::system_clock::time_point outage_started_{};
  std::string outage_detail_;
};

}  // namespace

std::filesystem::path webview_runtime_dll(const std::filesystem::path& runtime_folder) {
  return runtime_folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
}

// HKLM only: HKCU is the user's own to write, and a runtime named there would be the child's.
result<std::filesystem::path> find_webview_runtime() {
  const auto folder = registry_folder(HKEY_LOCAL_MACHINE);
  if (folder) {
    std::filesystem::path dll = webview_runtime_dll(*folder);
    if (is_file(dll)) return dll;
  }
  return fail("The WebView2 runtime is not installed.");
}

page_host_factory webview_page_factory(webview_host_options options) {
  return [options](HWND parent, const window_config& config,
                   page_message_sink sink) -> result<std::unique_ptr<page_host>> {
    auto keeper = std::make_unique<webview_keeper>(parent, config, std::move(sink), options);
    if (auto started = keeper->start(); !started) return std::unexpected(started.error());
    return keeper;
  };
}

page_host_factory webview_page_factory(std::filesystem::path user_data_folder) {
  webview_host_options options;
  options.user_data_folder = std::move(user_data_folder);
  return webview_page_factory(std::move(options));
}

}  // namespace norvik::host
