/*
 * Lets the host call the web view runtime, and be called back by it, through plain C++ virtual
 * calls. Control starts at the runtime's create function, whose handler receives an environment;
 * the environment makes a controller through a second handler, and the controller gives out the
 * web view. From the view come the settings object and the event registrations, and each event
 * hands its handler an arguments object that is read or answered during Invoke. The order of
 * declarations inside an interface is a binary contract: adding, removing or moving one virtual
 * method shifts each one after it, and the compiler cannot notice.
 */
#pragma once
// Our own minimal declarations of the Windows web view's COM interfaces: only the interfaces the host
// uses, each with every vtable slot up to the last one called, so that slot numbers match the
// runtime's. Slots that are never called are placeholders: their signature does not matter, only
// their position. Every interface starts with IUnknown (slots 0-2); comments give the slot of each
// method called.
#include <windows.h>

#include <objidl.h>
#include <unknwn.h>

namespace norvik::host::wv2 {

// Receives the registration number that the add_ methods write. The host passes a local one and
// drops it, since its handlers stay registered for as long as the view lives; the remove_ methods
// that would take it back are placeholders here.
struct event_token {
  // Must stay 64 bits wide, because the runtime writes eight bytes through the pointer it is
  // given.
  __int64 value;
};

// Declares a pure virtual method that takes up one vtable entry. Names must stay unique along an
// inheritance chain: a placeholder in a derived interface that repeats a base name would override
// that entry instead of adding one, and the later slots would all move down by one. Give a method
// its real signature before calling it, because a placeholder passes no arguments beyond the
// object.
#define NORVIK_WV2_SLOT(name) virtual HRESULT STDMETHODCALLTYPE name() = 0

// Named ahead of their definitions because the handlers below take pointers to them, while the
// definitions further down take pointers to those handlers.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2WebResourceResponse;

// --- completion and event handlers: IUnknown + Invoke (slot 3) --------------------------------------

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  // A static member takes no room in the object or its vtable, so an interface can carry its own
  // id without disturbing the layout. The same holds for each iid below.
  static constexpr GUID iid{0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
  // The environment is lent for the length of the call, so the host retains its own reference
  // before returning. A failed result or a null environment ends the creation attempt; null with a
  // success code is reported as E_POINTER.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  static constexpr GUID iid{0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
  // The host does the whole set-up of the view inside this call, up to the first Navigate, and
  // then reports the outcome. As with the environment, the pointer has to be retained to outlive
  // the call.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Controller* controller) = 0;
};

struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  static constexpr GUID iid{0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
  // The sender is the view that raised the event. The host ignores it, because its handler already
  // captures the page object it belongs to.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  static constexpr GUID iid{0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
  // Returning S_OK without having set a response is a valid answer: it lets the request go on to
  // the network. A response therefore has to be set before Invoke returns.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  static constexpr GUID iid{0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
  // The id names the added script for a later removal. The host keeps its script for the life of
  // the view, so its handler ignores both arguments.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, LPCWSTR id) = 0;
};

// Used for the page's own navigations and for every frame's (add_NavigationStarting and
// add_FrameNavigationStarting take the same handler and arguments).
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  static constexpr GUID iid{0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
  // The decision has to be made inside the call: once Invoke returns without a cancel, the
  // navigation goes ahead.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

// Recalled, not among the checked declarations: on the review list. A runtime that refuses the
// registration leaves the host without recovery, not without a page.
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
  static constexpr GUID iid{0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
  // The host's listener may destroy the view while handling this event, so the handler must touch
  // nothing of the page after it has told the listener.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

// --- event arguments -----------------------------------------------------------------------------

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  static constexpr GUID iid{0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
  // The runtime allocates the string and the caller frees it with CoTaskMemFree, which take_string
  // does; this holds for the other LPWSTR results the host reads too. The host reads the source
  // before the message, so that a message from a foreign address is dropped unread.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;                 // 3
  NORVIK_WV2_SLOT(get_WebMessageAsJson);                                            // 4
  // Fails when the page posted something other than a string. The host takes that as "not a call"
  // and still returns S_OK from its handler.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) = 0;  // 5
};

struct ICoreWebView2WebResourceRequest : IUnknown {
  static constexpr GUID iid{0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  static constexpr GUID iid{0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
  // Hands out a counted reference that the caller must release; the host receives it in a com_ptr.
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;    // 3
  NORVIK_WV2_SLOT(get_Response);                                                                   // 4
  // Takes an object made by the environment's CreateWebResourceResponse. The host calls it only
  // when answer_resource_request has an answer for the address.
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;  // 5
};

// Declares no methods of its own because the host only carries the pointer from
// CreateWebResourceResponse to put_Response and then releases it, which needs nothing beyond
// IUnknown.
struct ICoreWebView2WebResourceResponse : IUnknown {
  static constexpr GUID iid{0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  // Recalled; only the stand-in runtime answers to it.
  static constexpr GUID iid{0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;     // 3
  NORVIK_WV2_SLOT(get_IsUserInitiated);                           // 4
  NORVIK_WV2_SLOT(get_IsRedirected);                              // 5
  NORVIK_WV2_SLOT(get_RequestHeaders);                            // 6
  NORVIK_WV2_SLOT(get_Cancel);                                    // 7
  // The four placeholders above fill slots 4 to 7 so that this lands on 8. With one of them
  // missing, the call would reach get_Cancel in slot 7, which would take the value TRUE for an
  // address to write to.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;  // 8
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  static constexpr GUID iid{0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
  // The runtime's enumeration is 32 bits wide, so a plain int receives it. The host starts from
  // -1, a value that matches none of the kinds it compares with.
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* kind) = 0;  // 3
};

// --- settings ------------------------------------------------------------------------------------

struct ICoreWebView2Settings : IUnknown {
  static constexpr GUID iid{0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
  NORVIK_WV2_SLOT(get_IsScriptEnabled);                                                   // 3
  NORVIK_WV2_SLOT(put_IsScriptEnabled);                                                   // 4
  NORVIK_WV2_SLOT(get_IsWebMessageEnabled);                                               // 5
  // Without this the page could not reach the host at all, so the host sets it to TRUE and gives
  // up the view when the call fails.
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL enabled) = 0;            // 6
  NORVIK_WV2_SLOT(get_AreDefaultScriptDialogsEnabled);                                    // 7
  NORVIK_WV2_SLOT(put_AreDefaultScriptDialogsEnabled);                                    // 8
  NORVIK_WV2_SLOT(get_IsStatusBarEnabled);                                                // 9
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) = 0;             // 10
  NORVIK_WV2_SLOT(get_AreDevToolsEnabled);                                                // 11
  // The one setting here that follows the window's configuration; the host passes fixed values to
  // the other setters.
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;             // 12
  NORVIK_WV2_SLOT(get_AreDefaultContextMenusEnabled);                                     // 13
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;  // 14
  NORVIK_WV2_SLOT(get_AreHostObjectsAllowed);                                             // 15
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;          // 16
  NORVIK_WV2_SLOT(get_IsZoomControlEnabled);                                              // 17
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;           // 18
  // This last pair is not called, but it has to stay: the derived interface below starts counting
  // at 21, right after it.
  NORVIK_WV2_SLOT(get_IsBuiltInErrorPageEnabled);                                         // 19
  NORVIK_WV2_SLOT(put_IsBuiltInErrorPageEnabled);                                         // 20
};

// Continues the vtable of its base, so its first own slot is 21. The host gets it by
// QueryInterface on the settings object and fails the view when the runtime does not offer it,
// because the browser keys could then not be switched off.
struct ICoreWebView2Settings3 : ICoreWebView2Settings {
  static constexpr GUID iid{0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
  // In the runtime, the user agent pair comes from an interface version between the base and this
  // one. Listing it here flattens that step: the vtable is the same as with the extra level of
  // inheritance.
  NORVIK_WV2_SLOT(get_UserAgent);                                                            // 21
  NORVIK_WV2_SLOT(put_UserAgent);                                                            // 22
  NORVIK_WV2_SLOT(get_AreBrowserAcceleratorKeysEnabled);                                     // 23
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL enabled) = 0;  // 24
};

// --- new windows and the environment's options -----------------------------------------------------

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  static constexpr GUID iid{0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;       // 3
  NORVIK_WV2_SLOT(put_NewWindow);                                   // 4
  NORVIK_WV2_SLOT(get_NewWindow);                                   // 5
  // Setting TRUE while leaving put_NewWindow alone tells the runtime that the request is dealt
  // with and that there is no window to show, so window.open opens nothing.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;  // 6
};
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  static constexpr GUID iid{0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

// Implemented by the host and handed to the runtime at creation.
struct ICoreWebView2EnvironmentOptions : IUnknown {
  // The direction is reversed here: the runtime calls these methods on an object of the host's.
  // Every slot therefore needs its true signature, and a placeholder would not do, since the
  // runtime may call any of them.
  static constexpr GUID iid{0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
  // The runtime frees the string it gets, so an implementation must return a fresh CoTaskMemAlloc
  // copy and not a pointer to its own storage. The other string getters of this interface follow
  // the same rule.
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;            // 3
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;            // 4
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;                              // 5
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;                              // 6
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;        // 7
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;        // 8
  // BOOL is a four-byte integer, not the one-byte C++ bool, so an implementation has to write the
  // full width.
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) = 0;  // 9
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) = 0;   // 10
};

// --- the web view, its controller and environment -------------------------------------------------

struct ICoreWebView2 : IUnknown {
  static constexpr GUID iid{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
  NORVIK_WV2_SLOT(get_Source);                                                           // 4
  // Only starts the navigation, so success does not mean that the page has loaded. The host calls
  // it last in its set-up, when the request filter, the handlers and the page script are already
  // in place for the first document.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                           // 5
  NORVIK_WV2_SLOT(NavigateToString);                                                     // 6
  // Covers the top-level page only. Frames raise the separate event in slot 17, so the host
  // registers the same handler object with both.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                           event_token* token) = 0;  // 7
  NORVIK_WV2_SLOT(remove_NavigationStarting);                                        // 8
  NORVIK_WV2_SLOT(add_ContentLoading);                                               // 9
  NORVIK_WV2_SLOT(remove_ContentLoading);                                            // 10
  NORVIK_WV2_SLOT(add_SourceChanged);                                                // 11
  NORVIK_WV2_SLOT(remove_SourceChanged);                                             // 12
  NORVIK_WV2_SLOT(add_HistoryChanged);                                               // 13
  NORVIK_WV2_SLOT(remove_HistoryChanged);                                            // 14
  NORVIK_WV2_SLOT(add_NavigationCompleted);                                          // 15
  NORVIK_WV2_SLOT(remove_NavigationCompleted);                                       // 16
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                                event_token* token) = 0;  // 17
  NORVIK_WV2_SLOT(remove_FrameNavigationStarting);                                        // 18
  NORVIK_WV2_SLOT(add_FrameNavigationCompleted);                                          // 19
  NORVIK_WV2_SLOT(remove_FrameNavigationCompleted);                                       // 20
  NORVIK_WV2_SLOT(add_ScriptDialogOpening);                                               // 21
  NORVIK_WV2_SLOT(remove_ScriptDialogOpening);                                            // 22
  NORVIK_WV2_SLOT(add_PermissionRequested);                                               // 23
  NORVIK_WV2_SLOT(remove_PermissionRequested);                                            // 24
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                      event_token* token) = 0;  // 25
  NORVIK_WV2_SLOT(remove_ProcessFailed);                                        // 26
  // Applies to documents created after the call, so it has to come before Navigate for the start
  // page to get the script.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;  // 27
  NORVIK_WV2_SLOT(RemoveScriptToExecuteOnDocumentCreated);                                             // 28
  NORVIK_WV2_SLOT(ExecuteScript);                                                                      // 29
  NORVIK_WV2_SLOT(CapturePreview);                                                                     // 30
  // Used after the page's process has ended or hung. It cannot help when the browser process is
  // gone, and then the host builds a new view instead.
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;                                                      // 31
  // The text must be valid JSON; the page receives the parsed value. Messages in the other
  // direction are read as strings through TryGetWebMessageAsString.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;                            // 32
  NORVIK_WV2_SLOT(PostWebMessageAsString);                                                             // 33
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                           event_token* token) = 0;  // 34
  NORVIK_WV2_SLOT(remove_WebMessageReceived);                                        // 35
  NORVIK_WV2_SLOT(CallDevToolsProtocolMethod);                                       // 36
  // The host opens this process with SYNCHRONIZE access during set-up, so that after a failure it
  // can wait for the process to end before making a new view on the same data folder.
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) = 0;            // 37
  NORVIK_WV2_SLOT(get_CanGoBack);                                                    // 38
  NORVIK_WV2_SLOT(get_CanGoForward);                                                 // 39
  NORVIK_WV2_SLOT(GoBack);                                                           // 40
  NORVIK_WV2_SLOT(GoForward);                                                        // 41
  NORVIK_WV2_SLOT(GetDevToolsProtocolEventReceiver);                                 // 42
  NORVIK_WV2_SLOT(Stop);                                                             // 43
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                           event_token* token) = 0;  // 44
  NORVIK_WV2_SLOT(remove_NewWindowRequested);                                        // 45
  NORVIK_WV2_SLOT(add_DocumentTitleChanged);                                         // 46
  NORVIK_WV2_SLOT(remove_DocumentTitleChanged);                                      // 47
  NORVIK_WV2_SLOT(get_DocumentTitle);                                                // 48
  NORVIK_WV2_SLOT(AddHostObjectToScript);                                            // 49
  NORVIK_WV2_SLOT(RemoveHostObjectFromScript);                                       // 50
  NORVIK_WV2_SLOT(OpenDevToolsWindow);                                               // 51
  NORVIK_WV2_SLOT(add_ContainsFullScreenElementChanged);                             // 52
  NORVIK_WV2_SLOT(remove_ContainsFullScreenElementChanged);                          // 53
  NORVIK_WV2_SLOT(get_ContainsFullScreenElement);                                    // 54
  // Registering is not enough on its own: the event is raised only for requests that match a
  // filter added with the method in slot 57. The host adds its filter first.
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                             event_token* token) = 0;                           // 55
  NORVIK_WV2_SLOT(remove_WebResourceRequested);                                                                 // 56
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri_glob, int resource_context) = 0;  // 57
};

// The controller ties the view to its parent window: size, focus, visibility and lifetime go
// through here, page content through the view. Its list has to be complete up to slot 25, because
// the derived interface below continues at 26.
struct ICoreWebView2Controller : IUnknown {
  static constexpr GUID iid{0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
  NORVIK_WV2_SLOT(get_IsVisible);                                                    // 3
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;                 // 4
  NORVIK_WV2_SLOT(get_Bounds);                                                       // 5
  // Takes the rectangle in the parent's client coordinates, so the host passes what GetClientRect
  // returns. The view does not follow the parent by itself and must be resized each time.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;                     // 6
  NORVIK_WV2_SLOT(get_ZoomFactor);                                                   // 7
  NORVIK_WV2_SLOT(put_ZoomFactor);                                                   // 8
  NORVIK_WV2_SLOT(add_ZoomFactorChanged);                                            // 9
  NORVIK_WV2_SLOT(remove_ZoomFactorChanged);                                         // 10
  NORVIK_WV2_SLOT(SetBoundsAndZoomFactor);                                           // 11
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(int reason) = 0;                       // 12
  NORVIK_WV2_SLOT(add_MoveFocusRequested);                                           // 13
  NORVIK_WV2_SLOT(remove_MoveFocusRequested);                                        // 14
  NORVIK_WV2_SLOT(add_GotFocus);                                                     // 15
  NORVIK_WV2_SLOT(remove_GotFocus);                                                  // 16
  NORVIK_WV2_SLOT(add_LostFocus);                                                    // 17
  NORVIK_WV2_SLOT(remove_LostFocus);                                                 // 18
  NORVIK_WV2_SLOT(add_AcceleratorKeyPressed);                                        // 19
  NORVIK_WV2_SLOT(remove_AcceleratorKeyPressed);                                     // 20
  NORVIK_WV2_SLOT(get_ParentWindow);                                                 // 21
  NORVIK_WV2_SLOT(put_ParentWindow);                                                 // 22
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;         // 23
  // Shuts the view down, which dropping references alone does not promise to do at once. The host
  // expires its liveness token first, so that handlers guarded by it find the page gone.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                     // 24
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) = 0;  // 25
};

// Not among the gathered facts (see the navigation handler above); asked for through QueryInterface,
// so a runtime without it leaves the background as it is.
struct color_argb {
  // The order of the four bytes is part of the contract, alpha first. The host's {0, 0, 0, 0} is
  // therefore a fully transparent background, while {255, 0, 0, 0} would be solid black.
  BYTE a, r, g, b;
};
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  static constexpr GUID iid{0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
  NORVIK_WV2_SLOT(get_DefaultBackgroundColor);                                         // 26
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(color_argb color) = 0;  // 27
};

struct ICoreWebView2Environment : IUnknown {
  static constexpr GUID iid{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
  // Success only means that the work has started. The controller, or the failure, arrives later
  // through the handler on the calling thread's message loop, so a failure has to be handled in
  // both places.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
  // The stream supplies the body, and the headers come as one string. The finished response is
  // returned as a reference that the caller releases.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason,
                                                              LPCWSTR headers,
                                                              ICoreWebView2WebResourceResponse** response) = 0;  // 4
};

// The runtime DLL's export that creates an environment without the loader DLL.
using create_environment_fn = HRESULT(STDMETHODCALLTYPE*)(bool, int runtime_type, PCWSTR user_data_folder,
                                                          IUnknown* environment_options,
                                                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// Passed to AddWebResourceRequestedFilter so that scripts, styles, images and the rest are served
// from memory as well as documents.
inline constexpr int all_resource_contexts = 0;
inline constexpr int document_resource_context = 1;
// Kinds of ProcessFailed the host acts on; the others (frames, GPU, utilities) the runtime restarts.
inline constexpr int browser_process_exited = 0;
// The host reloads the page for this kind and the next. When page_recovery reports too many such
// failures in a short time, it gives up the view and makes a new one.
inline constexpr int render_process_exited = 1;
inline constexpr int render_process_unresponsive = 2;
// The reason passed to MoveFocus when the host itself gives the page the keyboard, as opposed to
// the user tabbing into it.
inline constexpr int move_focus_programmatic = 0;

#undef NORVIK_WV2_SLOT

}  // namespace norvik::host::wv2
