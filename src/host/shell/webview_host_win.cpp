#include "host/shell/webview_host_win.h"

#include <shlwapi.h>

#include <memory>
#include <optional>
#include <string>

#include "host/shell/com_callback_win.h"
#include "host/shell/ui_files.h"
#include "host/shell/webview2_abi.h"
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

class webview_page final : public page_host {
 public:
  webview_page(const window_config& config, page_message_sink sink)
      : start_page_(config.start_page),
        content_policy_(page_content_policy(config.service_origin)),
        transparent_(config.transparent),
        dev_tools_(config.developer_tools),
        sink_(std::move(sink)) {}

  ~webview_page() override {
    if (controller_) controller_->Close();
  }

  // Runs the asynchronous creation to its end, pumping this thread's messages meanwhile: the
  // runtime calls the completion handlers from this thread's message loop.
  status create(HWND parent, const std::filesystem::path& dll, const std::filesystem::path& user_data) {
    HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) return fail("Could not load the WebView2 runtime: " + platform::last_os_error_text());
    create_environment_ = reinterpret_cast<create_environment_fn>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal")));
    if (create_environment_ == nullptr) {
      return fail("The WebView2 runtime has no environment entry: " + platform::last_os_error_text());
    }
    parent_ = parent;
    user_data_ = user_data;
    if (auto s = start_environment(); !s) return s;
    while (!outcome_) {
      MSG msg;
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) {
        if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
        return fail("The event loop ended while the web view was being created.");
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return *outcome_;
  }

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
  status start_environment() {
    auto on_environment =
        make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
            [this](HRESULT hr, ICoreWebView2Environment* environment) { return environment_created(hr, environment); });
    return check(create_environment_(true, 0, user_data_.c_str(), nullptr, on_environment.get()),
                 "Could not create the WebView2 environment");
  }
  HRESULT environment_created(HRESULT hr, ICoreWebView2Environment* environment) {
    if (FAILED(hr) || environment == nullptr) {
      finish(fail("Could not create the WebView2 environment: " + hresult_text(FAILED(hr) ? hr : E_POINTER)));
      return S_OK;
    }
    environment_ = com_ptr<ICoreWebView2Environment>::retain(environment);
    auto on_controller =
        make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
            [this](HRESULT result, ICoreWebView2Controller* controller) {
              return controller_created(result, controller);
            });
    if (auto s = check(environment_->CreateCoreWebView2Controller(parent_, on_controller.get()),
                       "Could not create the WebView2 controller");
        !s) {
      finish(std::move(s));
    }
    return S_OK;
  }

  HRESULT controller_created(HRESULT hr, ICoreWebView2Controller* controller) {
    if (FAILED(hr) || controller == nullptr) {
      finish(fail("Could not create the WebView2 controller: " + hresult_text(FAILED(hr) ? hr : E_POINTER)));
      return S_OK;
    }
    controller_ = com_ptr<ICoreWebView2Controller>::retain(controller);
    finish(set_up());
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
    recover_from_failures();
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

  status apply_settings() {
    com_ptr<ICoreWebView2Settings> settings;
    if (auto s = check(view_->get_Settings(settings.put()), "Could not read the web view settings"); !s) return s;
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_AreDevToolsEnabled(dev_tools_ ? TRUE : FALSE);
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    com_ptr<ICoreWebView2Settings3> settings3;
    if (SUCCEEDED(settings->QueryInterface(ICoreWebView2Settings3::iid, reinterpret_cast<void**>(settings3.put())))) {
      settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    }
    return {};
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
  // stored state; the lock is native state and stays as it is. When the browser process itself is
  // gone, its controller is dead too and the whole web view is made again.
  void recover_from_failures() {
    auto handler =
        make_callback<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>(
            [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
              if (args == nullptr) return E_POINTER;
              int kind = -1;
              if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
              if (kind == render_process_exited || kind == render_process_unresponsive) {
                if (view_) (void)view_->Reload();
              } else if (kind == browser_process_exited) {
                restart();
              }
              return S_OK;
            });
    event_token token{};
    (void)view_->add_ProcessFailed(handler.get(), &token);  // without it the page is not recovered, nothing else
  }

  void restart() {
    if (controller_) controller_->Close();
    view_.reset();
    controller_.reset();
    environment_.reset();
    (void)start_environment();  // a runtime that cannot start again leaves the window without a page
  }

  void finish(status outcome) {
    if (!outcome_) outcome_ = std::move(outcome);
  }

  std::string start_page_;
  std::string content_policy_;
  bool transparent_;
  bool dev_tools_;
  page_message_sink sink_;
  HWND parent_ = nullptr;
  create_environment_fn create_environment_ = nullptr;
  std::filesystem::path user_data_;
  std::optional<status> outcome_;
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

}  // namespace

std::filesystem::path webview_runtime_dll(const std::filesystem::path& runtime_folder) {
  return runtime_folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
}

result<std::filesystem::path> find_webview_runtime() {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    const auto folder = registry_folder(root);
    if (!folder) continue;
    std::filesystem::path dll = webview_runtime_dll(*folder);
    if (is_file(dll)) return dll;
  }
  return fail("The WebView2 runtime is not installed.");
}

page_host_factory webview_page_factory(std::filesystem::path user_data_folder) {
  return [user_data_folder](HWND parent, const window_config& config,
                            page_message_sink sink) -> result<std::unique_ptr<page_host>> {
    auto dll = find_webview_runtime();
    if (!dll) return std::unexpected(dll.error());
    auto page = std::make_unique<webview_page>(config, std::move(sink));
    if (auto made = page->create(parent, *dll, user_data_folder); !made) return std::unexpected(made.error());
    return page;
  };
}

}  // namespace norvik::host
