// A stand-in of the Windows web view runtime for the Windows tests (the real one does not run under
// Wine). Found and loaded by the host exactly as the real DLL, it implements the environment,
// controller, web view and settings objects through the host's own declarations, without a browser:
// every call the host makes is written to "record.jsonl", and a test makes the "page" act by
// appending commands to "inbox.jsonl" (both in the folder "standin" beside the runtime's version
// folder). Every callback of the host is invoked on the thread that created the environment, from
// its message loop, as the real runtime does.
//
// "modes.json" in the same folder, read at every environment creation, makes the runtime misbehave:
// {"fail": n} the next n creations end with E_FAIL, {"hang": n} the next n never end, {"delay_ms": n}
// every creation ends after n ms, {"refuse_folder": path} a creation with that profile folder ends
// with E_ACCESSDENIED, {"refuse_settings": ["put_AreDevToolsEnabled", ...]} those settings answer
// E_FAIL. Each environment runs a "browser process" (rundll32 with this DLL, ending with its host),
// which an inbox command ends, as the runtime's browser process ends.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/shell/webview2_abi.h"

namespace {

using namespace norvik::host::wv2;
using json = nlohmann::json;

std::string utf8(LPCWSTR text) {
  if (text == nullptr) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring utf16(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(size > 0 ? size - 1 : 0, L'\0');
  if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
  return out;
}

// A string handed to the host, which frees it with CoTaskMemFree.
LPWSTR co_string(const std::string& text) {
  const std::wstring wide = utf16(text);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  if (out != nullptr) std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, out);
  return out;
}

// --- the control folder -------------------------------------------------------------------------

HMODULE this_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&this_module), &module);
  return module;
}

// <runtime folder>\EBWebView\x64\EmbeddedBrowserWebView.dll -> <runtime folder>\..\standin
std::filesystem::path control_folder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(this_module(), path, MAX_PATH);
  return std::filesystem::path(path).parent_path().parent_path().parent_path().parent_path() / L"standin";
}

DWORD ui_thread = 0;

void record(json entry) {
  entry["ui_thread"] = GetCurrentThreadId() == ui_thread;
  std::ofstream out(control_folder() / L"record.jsonl", std::ios::binary | std::ios::app);
  out << entry.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
}

void record_call(const char* name, json details = json::object()) {
  details["call"] = name;
  record(std::move(details));
}

// --- misbehaviour --------------------------------------------------------------------------------

json modes() {
  std::ifstream in(control_folder() / L"modes.json", std::ios::binary);
  if (!in) return json::object();
  json read = json::parse(in, nullptr, false);
  return read.is_object() ? read : json::object();
}

bool setting_refused(const char* name) {
  const json refused = modes().value("refuse_settings", json::array());
  for (const auto& entry : refused) {
    if (entry.is_string() && entry.get<std::string>() == name) return true;
  }
  return false;
}

// Every variable of this process's environment, as the runtime would pass it to its browser.
json environment_block() {
  json out = json::object();
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return out;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::string text = utf8(entry);
    const std::size_t equals = text.find('=', 1);
    if (equals == std::string::npos) continue;
    out[text.substr(0, equals)] = text.substr(equals + 1);
  }
  FreeEnvironmentStringsW(block);
  return out;
}

// A string option as the runtime reads it: null when the host answers null.
json option_text(HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*),
                 ICoreWebView2EnvironmentOptions* options) {
  LPWSTR value = nullptr;
  const HRESULT hr = (options->*getter)(&value);
  if (FAILED(hr)) return {{"error", static_cast<long>(hr)}};
  if (value == nullptr) return nullptr;
  json out = utf8(value);
  CoTaskMemFree(value);
  return out;
}

json read_options(IUnknown* given) {
  if (given == nullptr) return nullptr;
  ICoreWebView2EnvironmentOptions* options = nullptr;
  if (FAILED(given->QueryInterface(ICoreWebView2EnvironmentOptions::iid, reinterpret_cast<void**>(&options))) ||
      options == nullptr) {
    return {{"error", "not environment options"}};
  }
  json out;
  out["additional_browser_arguments"] =
      option_text(&ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments, options);
  out["language"] = option_text(&ICoreWebView2EnvironmentOptions::get_Language, options);
  out["target_compatible_browser_version"] =
      option_text(&ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion, options);
  BOOL sso = TRUE;
  out["allow_single_sign_on"] =
      SUCCEEDED(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&sso)) ? json(sso != FALSE) : json("error");
  // The runtime asks for newer option interfaces; an object that claims one it does not implement
  // would be called through the wrong table.
  static constexpr GUID options2{0xff85c98a, 0x1ba7, 0x4a6b, {0x90, 0xc8, 0x2b, 0x75, 0x2c, 0x89, 0xe9, 0xe2}};
  void* newer = nullptr;
  out["claims_newer_options"] = SUCCEEDED(options->QueryInterface(options2, &newer)) && newer != nullptr;
  if (newer != nullptr) static_cast<IUnknown*>(newer)->Release();
  options->Release();
  return out;
}

struct browser_process {
  HANDLE handle = nullptr;
  DWORD id = 0;
};

// rundll32 running this DLL's browser entry, which ends with the process that made it.
browser_process start_browser() {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  wchar_t dll[MAX_PATH] = {};
  GetModuleFileNameW(this_module(), dll, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(system) + L"\\rundll32.exe\" \"" + dll + L"\",standin_browser " +
                         std::to_wstring(GetCurrentProcessId());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION made{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &made)) {
    record({{"error", "could not start the browser process"}});
    return {};
  }
  CloseHandle(made.hThread);
  return {made.hProcess, made.dwProcessId};
}

void end_browser(browser_process& browser) {
  if (browser.handle == nullptr) return;
  TerminateProcess(browser.handle, 0);
  WaitForSingleObject(browser.handle, 5000);
  CloseHandle(browser.handle);
  browser.handle = nullptr;
}

// --- COM plumbing --------------------------------------------------------------------------------

std::atomic<int> live_objects{0};

template <class Interface, class... Also>
class object : public Interface {
 public:
  object() { ++live_objects; }
  virtual ~object() { --live_objects; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || matches<Interface, Also...>(iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  template <class First, class... Rest>
  static bool matches(REFIID iid) {
    if (IsEqualIID(iid, First::iid)) return true;
    if constexpr (sizeof...(Rest) > 0) return matches<Rest...>(iid);
    return false;
  }
  std::atomic<ULONG> refs_{1};
};

// Owns one reference.
template <class T>
struct ref {
  T* p = nullptr;
  ref() = default;
  explicit ref(T* adopted) : p(adopted) {}
  static ref retain(T* borrowed) {
    if (borrowed != nullptr) borrowed->AddRef();
    return ref(borrowed);
  }
  ref(const ref& other) : p(other.p) {
    if (p != nullptr) p->AddRef();
  }
  ref& operator=(const ref& other) {
    if (this != &other) {
      if (other.p != nullptr) other.p->AddRef();
      reset();
      p = other.p;
    }
    return *this;
  }
  ~ref() { reset(); }
  void reset() {
    if (p != nullptr) std::exchange(p, nullptr)->Release();
  }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// A method the host has no business calling: recorded, refused.
#define STANDIN_UNUSED(name)                      \
  HRESULT STDMETHODCALLTYPE name() override {     \
    record_call("unexpected", {{"slot", #name}}); \
    return E_NOTIMPL;                             \
  }

// --- deferred work on the UI thread -------------------------------------------------------------

constexpr UINT run_message = WM_APP + 7;
constexpr UINT_PTR inbox_timer = 1;
HWND worker = nullptr;
std::vector<std::function<void()>> pending;

void later(std::function<void()> work) {
  pending.push_back(std::move(work));
  PostMessageW(worker, run_message, 0, 0);
}

// Work after a delay, on the same thread.
std::map<UINT_PTR, std::function<void()>> delayed;
UINT_PTR next_delayed = 100;

void after(DWORD ms, std::function<void()> work) {
  const UINT_PTR id = next_delayed++;
  delayed[id] = std::move(work);
  SetTimer(worker, id, ms, nullptr);
}

void poll_inbox();

LRESULT CALLBACK worker_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == run_message) {
    auto work = std::move(pending);
    pending.clear();
    for (auto& w : work) w();
    return 0;
  }
  if (message == WM_TIMER && wparam == inbox_timer) {
    poll_inbox();
    return 0;
  }
  if (message == WM_TIMER) {
    KillTimer(hwnd, wparam);
    if (auto found = delayed.find(wparam); found != delayed.end()) {
      auto work = std::move(found->second);
      delayed.erase(found);
      work();
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void start_worker() {
  if (worker != nullptr) return;
  ui_thread = GetCurrentThreadId();
  WNDCLASSW wc{};
  wc.lpfnWndProc = worker_proc;
  wc.hInstance = this_module();
  wc.lpszClassName = L"NorvikWebViewStandIn";
  RegisterClassW(&wc);
  worker = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  SetTimer(worker, inbox_timer, 25, nullptr);
}

// --- event arguments ----------------------------------------------------------------------------

class web_resource_request final : public object<ICoreWebView2WebResourceRequest> {
 public:
  explicit web_resource_request(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    if (uri == nullptr) return E_POINTER;
    *uri = co_string(uri_);
    return S_OK;
  }

 private:
  std::string uri_;
};

class web_resource_response final : public object<ICoreWebView2WebResourceResponse> {
 public:
  int status = 0;
  std::string reason, headers, body;
};

class web_resource_requested_args final : public object<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit web_resource_requested_args(std::string uri) : request_(new web_resource_request(std::move(uri))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    if (request == nullptr) return E_POINTER;
    request_->AddRef();
    *request = request_.p;
    return S_OK;
  }
  STANDIN_UNUSED(get_Response)
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // Our own objects only: the host makes responses through our environment.
    response_ = ref<web_resource_response>::retain(static_cast<web_resource_response*>(response));
    return S_OK;
  }
  const ref<web_resource_response>& response() const { return response_; }

 private:
  ref<web_resource_request> request_;
  ref<web_resource_response> response_;
};

class web_message_args final : public object<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  web_message_args(std::string source, json message) : source_(std::move(source)), message_(std::move(message)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    if (source == nullptr) return E_POINTER;
    *source = co_string(source_);
    return S_OK;
  }
  STANDIN_UNUSED(get_WebMessageAsJson)
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) override {
    if (message == nullptr) return E_POINTER;
    *message = nullptr;
    if (!message_.is_string()) return E_INVALIDARG;  // as the runtime answers for a non-string message
    *message = co_string(message_.get<std::string>());
    return S_OK;
  }

 private:
  std::string source_;
  json message_;
};

class navigation_args final : public object<ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit navigation_args(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    if (uri == nullptr) return E_POINTER;
    *uri = co_string(uri_);
    return S_OK;
  }
  STANDIN_UNUSED(get_IsUserInitiated)
  STANDIN_UNUSED(get_IsRedirected)
  STANDIN_UNUSED(get_RequestHeaders)
  STANDIN_UNUSED(get_Cancel)
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancelled = cancel != FALSE;
    return S_OK;
  }
  bool cancelled = false;

 private:
  std::string uri_;
};

class process_failed_args final : public object<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit process_failed_args(int kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* kind) override {
    if (kind == nullptr) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }

 private:
  int kind_;
};

class new_window_args final : public object<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit new_window_args(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    if (uri == nullptr) return E_POINTER;
    *uri = co_string(uri_);
    return S_OK;
  }
  STANDIN_UNUSED(put_NewWindow)
  STANDIN_UNUSED(get_NewWindow)
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value != FALSE;
    return S_OK;
  }
  bool handled = false;

 private:
  std::string uri_;
};

// --- settings -----------------------------------------------------------------------------------

class settings final : public object<ICoreWebView2Settings3, ICoreWebView2Settings> {
 public:
#define STANDIN_PUT(name)                                                  \
  HRESULT STDMETHODCALLTYPE name(BOOL value) override {                    \
    const bool refused = setting_refused(#name);                           \
    record_call(#name, {{"value", value != FALSE}, {"refused", refused}}); \
    return refused ? E_FAIL : S_OK;                                        \
  }
  STANDIN_UNUSED(get_IsScriptEnabled)
  STANDIN_UNUSED(put_IsScriptEnabled)
  STANDIN_UNUSED(get_IsWebMessageEnabled)
  STANDIN_PUT(put_IsWebMessageEnabled)
  STANDIN_UNUSED(get_AreDefaultScriptDialogsEnabled)
  STANDIN_UNUSED(put_AreDefaultScriptDialogsEnabled)
  STANDIN_UNUSED(get_IsStatusBarEnabled)
  STANDIN_PUT(put_IsStatusBarEnabled)
  STANDIN_UNUSED(get_AreDevToolsEnabled)
  STANDIN_PUT(put_AreDevToolsEnabled)
  STANDIN_UNUSED(get_AreDefaultContextMenusEnabled)
  STANDIN_PUT(put_AreDefaultContextMenusEnabled)
  STANDIN_UNUSED(get_AreHostObjectsAllowed)
  STANDIN_PUT(put_AreHostObjectsAllowed)
  STANDIN_UNUSED(get_IsZoomControlEnabled)
  STANDIN_PUT(put_IsZoomControlEnabled)
  STANDIN_UNUSED(get_IsBuiltInErrorPageEnabled)
  STANDIN_UNUSED(put_IsBuiltInErrorPageEnabled)
  STANDIN_UNUSED(get_UserAgent)
  STANDIN_UNUSED(put_UserAgent)
  STANDIN_UNUSED(get_AreBrowserAcceleratorKeysEnabled)
  STANDIN_PUT(put_AreBrowserAcceleratorKeysEnabled)
#undef STANDIN_PUT
};

// --- the web view -------------------------------------------------------------------------------

class environment;

// Registered handlers of one event, by token.
template <class Handler>
class handlers {
 public:
  HRESULT add(Handler* handler, event_token* token) {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    token->value = ++next_;
    list_.emplace_back(token->value, ref<Handler>::retain(handler));
    return S_OK;
  }
  template <class Args>
  void raise(ICoreWebView2* sender, Args* args) {
    auto copy = list_;  // a handler may add or remove handlers
    for (auto& [token, handler] : copy) handler->Invoke(sender, args);
  }
  bool empty() const { return list_.empty(); }

 private:
  __int64 next_ = 0;
  std::vector<std::pair<__int64, ref<Handler>>> list_;
};

// '*' matches any run of characters (slashes, '?' and '#' included), as in the runtime's filters.
bool glob_matches(std::string_view glob, std::string_view text) {
  if (glob.empty()) return text.empty();
  if (glob.front() == '*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (glob_matches(glob.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  return !text.empty() && glob.front() == text.front() && glob_matches(glob.substr(1), text.substr(1));
}

class web_view final : public object<ICoreWebView2> {
 public:
  explicit web_view(environment* env) : env_(env) {}
  ~web_view() override { record_call("released", {{"object", "web view"}}); }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    if (out == nullptr) return E_POINTER;
    settings_->AddRef();
    *out = settings_.p;
    return S_OK;
  }
  STANDIN_UNUSED(get_Source)
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    record_call("Navigate", {{"uri", utf8(uri)}});
    if (dead) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    load_later(utf8(uri));
    return S_OK;
  }
  STANDIN_UNUSED(NavigateToString)
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   event_token* token) override {
    record_call("add_NavigationStarting");
    return navigation_starting_.add(handler, token);
  }
  STANDIN_UNUSED(remove_NavigationStarting)
  STANDIN_UNUSED(add_ContentLoading)
  STANDIN_UNUSED(remove_ContentLoading)
  STANDIN_UNUSED(add_SourceChanged)
  STANDIN_UNUSED(remove_SourceChanged)
  STANDIN_UNUSED(add_HistoryChanged)
  STANDIN_UNUSED(remove_HistoryChanged)
  STANDIN_UNUSED(add_NavigationCompleted)
  STANDIN_UNUSED(remove_NavigationCompleted)
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                        event_token* token) override {
    record_call("add_FrameNavigationStarting");
    return frame_navigation_starting_.add(handler, token);
  }
  STANDIN_UNUSED(remove_FrameNavigationStarting)
  STANDIN_UNUSED(add_FrameNavigationCompleted)
  STANDIN_UNUSED(remove_FrameNavigationCompleted)
  STANDIN_UNUSED(add_ScriptDialogOpening)
  STANDIN_UNUSED(remove_ScriptDialogOpening)
  STANDIN_UNUSED(add_PermissionRequested)
  STANDIN_UNUSED(remove_PermissionRequested)
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              event_token* token) override {
    record_call("add_ProcessFailed");
    return process_failed_.add(handler, token);
  }
  STANDIN_UNUSED(remove_ProcessFailed)
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    record_call("AddScriptToExecuteOnDocumentCreated", {{"script", utf8(script)}});
    if (handler == nullptr) return S_OK;
    auto kept = ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::retain(handler);
    const std::wstring id = L"script-" + std::to_wstring(++scripts_);
    later([kept, id] { kept->Invoke(S_OK, id.c_str()); });
    return S_OK;
  }
  STANDIN_UNUSED(RemoveScriptToExecuteOnDocumentCreated)
  STANDIN_UNUSED(ExecuteScript)
  STANDIN_UNUSED(CapturePreview)
  HRESULT STDMETHODCALLTYPE Reload() override {
    record_call("Reload", {{"uri", source_}});
    if (dead) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    load_later(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR text) override {
    record_call("PostWebMessageAsJson", {{"json", utf8(text)}});
    return dead ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
  }
  STANDIN_UNUSED(PostWebMessageAsString)
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   event_token* token) override {
    record_call("add_WebMessageReceived");
    return web_message_received_.add(handler, token);
  }
  STANDIN_UNUSED(remove_WebMessageReceived)
  STANDIN_UNUSED(CallDevToolsProtocolMethod)
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override;
  STANDIN_UNUSED(get_CanGoBack)
  STANDIN_UNUSED(get_CanGoForward)
  STANDIN_UNUSED(GoBack)
  STANDIN_UNUSED(GoForward)
  STANDIN_UNUSED(GetDevToolsProtocolEventReceiver)
  STANDIN_UNUSED(Stop)
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   event_token* token) override {
    record_call("add_NewWindowRequested");
    return new_window_requested_.add(handler, token);
  }
  STANDIN_UNUSED(remove_NewWindowRequested)
  STANDIN_UNUSED(add_DocumentTitleChanged)
  STANDIN_UNUSED(remove_DocumentTitleChanged)
  STANDIN_UNUSED(get_DocumentTitle)
  STANDIN_UNUSED(AddHostObjectToScript)
  STANDIN_UNUSED(RemoveHostObjectFromScript)
  STANDIN_UNUSED(OpenDevToolsWindow)
  STANDIN_UNUSED(add_ContainsFullScreenElementChanged)
  STANDIN_UNUSED(remove_ContainsFullScreenElementChanged)
  STANDIN_UNUSED(get_ContainsFullScreenElement)
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     event_token* token) override {
    record_call("add_WebResourceRequested");
    return web_resource_requested_.add(handler, token);
  }
  STANDIN_UNUSED(remove_WebResourceRequested)
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri_glob, int resource_context) override {
    record_call("AddWebResourceRequestedFilter", {{"uri", utf8(uri_glob)}, {"context", resource_context}});
    filters_.emplace_back(utf8(uri_glob), resource_context);
    return S_OK;
  }

  // --- what a page does ---

  // Recorded as "navigation": whether the host cancelled it.
  bool navigation(const std::string& uri, bool frame) {
    ref<navigation_args> args(new navigation_args(uri));
    AddRef();
    (frame ? frame_navigation_starting_ : navigation_starting_).raise(this, args.p);
    Release();
    record({{"event", frame ? "FrameNavigationStarting" : "NavigationStarting"},
            {"uri", uri},
            {"cancelled", args->cancelled}});
    return !args->cancelled;
  }

  // A request goes to the host only when one of its filters takes it; otherwise, or when the host
  // sets no response, it would go to the network.
  void resource_request(const std::string& uri, int context, const std::string& method) {
    json entry{{"event", "WebResourceRequested"}, {"uri", uri}, {"context", context}, {"method", method}};
    bool filtered = false;
    for (const auto& [glob, filter_context] : filters_) {
      if ((filter_context == 0 || filter_context == context) && glob_matches(glob, uri)) filtered = true;
    }
    entry["filtered"] = filtered;
    if (filtered) {
      ref<web_resource_requested_args> args(new web_resource_requested_args(uri));
      AddRef();
      web_resource_requested_.raise(this, args.p);
      Release();
      if (const auto& response = args->response()) {
        entry["response"] = {{"status", response->status},
                             {"reason", response->reason},
                             {"headers", response->headers},
                             {"body", response->body}};
      }
    }
    entry["network"] = !entry.contains("response");
    record(std::move(entry));
  }

  void message(const std::string& source, const json& message) {
    ref<web_message_args> args(new web_message_args(source, message));
    record({{"event", "WebMessageReceived"}, {"source", source}});
    AddRef();
    web_message_received_.raise(this, args.p);
    Release();
  }

  // Recorded as "NewWindowRequested": whether the host handled it (with no window: none is opened).
  void new_window(const std::string& uri) {
    ref<new_window_args> args(new new_window_args(uri));
    AddRef();
    new_window_requested_.raise(this, args.p);
    Release();
    record({{"event", "NewWindowRequested"}, {"uri", uri}, {"handled", args->handled}});
  }

  void process_failed(int kind) {
    record({{"event", "ProcessFailed"}, {"kind", kind}});
    if (kind == 0) dead = true;  // the browser process is gone: this view answers nothing any more
    ref<process_failed_args> args(new process_failed_args(kind));
    AddRef();
    process_failed_.raise(this, args.p);
    Release();
  }

  bool dead = false;
  environment* environment_of() const { return env_; }

 private:
  void load_later(std::string uri) {
    AddRef();
    later([this, uri] {
      if (navigation(uri, false)) {
        source_ = uri;
        resource_request(uri, document_resource_context, "GET");
      }
      Release();
    });
  }

  environment* env_;
  ref<settings> settings_{new settings};
  std::string source_;
  int scripts_ = 0;
  std::vector<std::pair<std::string, int>> filters_;
  handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
  handlers<ICoreWebView2NavigationStartingEventHandler> frame_navigation_starting_;
  handlers<ICoreWebView2ProcessFailedEventHandler> process_failed_;
  handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
  handlers<ICoreWebView2WebMessageReceivedEventHandler> web_message_received_;
  handlers<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested_;
};

// The newest web view, which the inbox's commands act on.
web_view* current_view = nullptr;

class controller final : public object<ICoreWebView2Controller2, ICoreWebView2Controller> {
 public:
  explicit controller(environment* env) : view_(new web_view(env)) { current_view = view_.p; }
  ~controller() override {
    if (current_view == view_.p) current_view = nullptr;
    record_call("released", {{"object", "controller"}});
  }

  STANDIN_UNUSED(get_IsVisible)
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    record_call("put_IsVisible", {{"value", visible != FALSE}});
    return S_OK;
  }
  STANDIN_UNUSED(get_Bounds)
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    record_call("put_Bounds",
                {{"left", bounds.left}, {"top", bounds.top}, {"right", bounds.right}, {"bottom", bounds.bottom}});
    return S_OK;
  }
  STANDIN_UNUSED(get_ZoomFactor)
  STANDIN_UNUSED(put_ZoomFactor)
  STANDIN_UNUSED(add_ZoomFactorChanged)
  STANDIN_UNUSED(remove_ZoomFactorChanged)
  STANDIN_UNUSED(SetBoundsAndZoomFactor)
  HRESULT STDMETHODCALLTYPE MoveFocus(int reason) override {
    record_call("MoveFocus", {{"reason", reason}});
    return S_OK;
  }
  STANDIN_UNUSED(add_MoveFocusRequested)
  STANDIN_UNUSED(remove_MoveFocusRequested)
  STANDIN_UNUSED(add_GotFocus)
  STANDIN_UNUSED(remove_GotFocus)
  STANDIN_UNUSED(add_LostFocus)
  STANDIN_UNUSED(remove_LostFocus)
  STANDIN_UNUSED(add_AcceleratorKeyPressed)
  STANDIN_UNUSED(remove_AcceleratorKeyPressed)
  STANDIN_UNUSED(get_ParentWindow)
  STANDIN_UNUSED(put_ParentWindow)
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    record_call("NotifyParentWindowPositionChanged");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    record_call("Close");
    view_->dead = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    if (out == nullptr) return E_POINTER;
    view_->AddRef();
    *out = view_.p;
    return S_OK;
  }
  STANDIN_UNUSED(get_DefaultBackgroundColor)
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(color_argb color) override {
    record_call("put_DefaultBackgroundColor", {{"a", color.a}, {"r", color.r}, {"g", color.g}, {"b", color.b}});
    return S_OK;
  }

 private:
  ref<web_view> view_;
};

class environment final : public object<ICoreWebView2Environment> {
 public:
  environment() : browser(start_browser()), browser_id(browser.id) {}
  ~environment() override {
    end_browser(browser);
    record_call("released", {{"object", "environment"}});
  }
  browser_process browser;  // taken away when the browser process is made to end on its own
  DWORD browser_id;
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    record_call("CreateCoreWebView2Controller", {{"parent_is_window", IsWindow(parent) != FALSE}});
    if (handler == nullptr) return E_POINTER;
    auto kept = ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(handler);
    AddRef();
    later([this, kept] {
      ref<controller> made(new controller(this));
      kept->Invoke(S_OK, made.p);
      Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) override {
    if (out == nullptr) return E_POINTER;
    auto* response = new web_resource_response;
    response->status = status;
    response->reason = utf8(reason);
    response->headers = utf8(headers);
    if (content != nullptr) {
      char buffer[4096];
      ULONG got = 0;
      while (SUCCEEDED(content->Read(buffer, sizeof buffer, &got)) && got > 0) response->body.append(buffer, got);
    }
    *out = response;
    return S_OK;
  }
};

HRESULT STDMETHODCALLTYPE web_view::get_BrowserProcessId(UINT32* id) {
  if (id == nullptr) return E_POINTER;
  *id = env_->browser_id;
  record_call("get_BrowserProcessId", {{"id", *id}});
  return S_OK;
}

// --- the inbox ----------------------------------------------------------------------------------

std::uintmax_t inbox_read = 0;

void run_command(const json& command) {
  const std::string what = command.value("raise", "");
  if (current_view == nullptr) {
    record({{"error", "no web view for " + what}});
    return;
  }
  ref<web_view> view = ref<web_view>::retain(current_view);
  if (what == "WebResourceRequested") {
    view->resource_request(command.at("uri"), command.value("context", 0), command.value("method", "GET"));
  } else if (what == "WebMessageReceived") {
    view->message(command.at("source"), command.at("message"));
  } else if (what == "NavigationStarting") {
    view->navigation(command.at("uri"), command.value("frame", false));
  } else if (what == "NewWindowRequested") {
    view->new_window(command.at("uri"));
  } else if (what == "ProcessFailed") {
    const int kind = command.at("kind");
    if (kind == 0) {
      // The browser process goes away after the event, `linger_ms` later: a host that makes a new
      // environment before it is gone would find the profile still in use.
      browser_process ending = std::exchange(view->environment_of()->browser, browser_process{});
      const DWORD linger = command.value("linger_ms", 0);
      after(std::max<DWORD>(linger, 1), [ending]() mutable {
        end_browser(ending);
        record({{"event", "browser_gone"}, {"id", ending.id}});
      });
    }
    view->process_failed(kind);
  } else if (what == "report") {
    record({{"event", "report"}, {"live_objects", live_objects.load()}});
  } else {
    record({{"error", "unknown command " + what}});
  }
}

void poll_inbox() {
  std::ifstream in(control_folder() / L"inbox.jsonl", std::ios::binary);
  if (!in) return;
  in.seekg(static_cast<std::streamoff>(inbox_read));
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // no newline yet: the test is still writing it
    inbox_read += line.size() + 1;
    if (line.empty()) continue;
    json command = json::parse(line, nullptr, false);
    if (command.is_discarded()) {
      record({{"error", "unreadable command"}});
      continue;
    }
    run_command(command);
  }
}

// How many creations have failed or hung so far, against the counts in modes.json.
int failed_creations = 0;
int hung_creations = 0;

bool same_folder(const std::string& a, const std::string& b) {
  return CompareStringOrdinal(utf16(a).c_str(), -1, utf16(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
CreateWebViewEnvironmentWithOptionsInternal(bool, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
                                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  start_worker();
  const std::string folder = utf8(user_data_folder);
  record_call("CreateWebViewEnvironmentWithOptionsInternal", {{"runtime_type", runtime_type},
                                                              {"user_data_folder", folder},
                                                              {"options", read_options(options)},
                                                              {"environment", environment_block()}});
  if (handler == nullptr) return E_POINTER;
  const json mode = modes();
  HRESULT outcome = S_OK;
  if (mode.value("hang", 0) > hung_creations) {
    ++hung_creations;
    record({{"event", "creation hangs"}});
    return S_OK;  // the handler is never called
  }
  if (mode.value("fail", 0) > failed_creations) {
    ++failed_creations;
    outcome = E_FAIL;
  } else if (mode.contains("refuse_folder") && same_folder(mode.value("refuse_folder", ""), folder)) {
    outcome = E_ACCESSDENIED;
  }
  auto kept = ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler);
  auto complete = [kept, outcome] {
    record({{"event", "creation ends"}, {"hresult", static_cast<long>(outcome)}});
    if (FAILED(outcome)) {
      kept->Invoke(outcome, nullptr);
      return;
    }
    ref<environment> made(new environment);
    kept->Invoke(S_OK, made.p);
  };
  const DWORD delay = mode.value("delay_ms", 0);
  if (delay > 0) {
    after(delay, complete);
  } else {
    later(complete);
  }
  return S_OK;
}

// The "browser process": rundll32 runs this with the pid of the process that made it, and it lasts
// as long as that process does (or until the stand-in ends it).
extern "C" __declspec(dllexport) void CALLBACK standin_browser(HWND, HINSTANCE, LPSTR arguments, int) {
  const DWORD parent = static_cast<DWORD>(std::strtoul(arguments != nullptr ? arguments : "0", nullptr, 10));
  HANDLE host = OpenProcess(SYNCHRONIZE, FALSE, parent);
  if (host == nullptr) return;
  WaitForSingleObject(host, INFINITE);
  CloseHandle(host);
}
