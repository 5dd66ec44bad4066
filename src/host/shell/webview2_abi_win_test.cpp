// Checks that each method the host calls sits in the vtable slot the runtime has it in: a stand-in
// object whose every slot records its own number is called through our declarations.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>

#include "host/shell/webview2_abi.h"

namespace norvik::host::wv2 {
namespace {

// Has to be global because a slot function gets no usable state: the object passed to it holds
// nothing but a vtable pointer. The value -1 means that no slot has been reached.
int last_slot = -1;

// x64 Windows has one calling convention and the caller cleans up, so a slot function that ignores
// its arguments can stand in for any method.
template <int N>
HRESULT STDMETHODCALLTYPE record_slot(void*) {
  // The number is fixed at compile time by the template argument, so each instantiation identifies
  // the one vtable position it was placed in.
  last_slot = N;
  return S_OK;
}

// Must stay above the highest slot tested, which is 57. A call to slot 64 or beyond would read
// past the end of the array and jump to whatever lies there.
constexpr int slot_count = 64;

// Expands the index sequence 0 to 63 into 64 distinct functions in order, so that entry N holds
// record_slot<N>. That equality between position and recorded number is what the tests rest on.
template <std::size_t... N>
constexpr std::array<void*, slot_count> make_vtable(std::index_sequence<N...>) {
  return {reinterpret_cast<void*>(&record_slot<static_cast<int>(N)>)...};
}

const std::array<void*, slot_count> vtable = make_vtable(std::make_index_sequence<slot_count>{});

// Imitates the memory layout of a COM object, whose first word points to its table of functions.
// The compiler's virtual calls need nothing more than this.
struct stand_in {
  const void* const* vptr = vtable.data();
};

// Runs one call through the real declaration and returns the slot it landed in. For example,
// Navigate(L"") loads the table pointer, takes entry 5 and jumps to record_slot<5>, so the result
// is 5.
template <class Interface>
int slot_of(const std::function<void(Interface*)>& call) {
  stand_in object;
  // Cleared before each call, so that a call which reaches no slot yields -1 and not the number
  // left by the previous one.
  last_slot = -1;
  call(reinterpret_cast<Interface*>(&object));
  return last_slot;
}

struct slot_case {
  const char* method;
  int slot;
  int expected;
};

// The calls have already run by the time this is entered: each row's slot_of returns its number by
// value while the list is being built, so later rows cannot overwrite earlier ones. EXPECT_EQ lets
// the remaining rows be checked after a mismatch and names the method at fault.
void expect_slots(std::initializer_list<slot_case> cases) {
  for (const auto& c : cases) EXPECT_EQ(c.slot, c.expected) << c.method;
}

// The null arguments do no harm, because the slot functions never look at them.
TEST(WebviewAbi, EnvironmentAndControllerSlots) {
  using env = ICoreWebView2Environment;
  using ctl = ICoreWebView2Controller;
  expect_slots({
      {"Environment::CreateCoreWebView2Controller",
       slot_of<env>([](env* e) { e->CreateCoreWebView2Controller(nullptr, nullptr); }), 3},
      {"Environment::CreateWebResourceResponse",
       slot_of<env>([](env* e) { e->CreateWebResourceResponse(nullptr, 200, L"", L"", nullptr); }), 4},
      {"Controller::put_IsVisible", slot_of<ctl>([](ctl* c) { c->put_IsVisible(TRUE); }), 4},
      {"Controller::put_Bounds", slot_of<ctl>([](ctl* c) { c->put_Bounds(RECT{}); }), 6},
      {"Controller::MoveFocus", slot_of<ctl>([](ctl* c) { c->MoveFocus(0); }), 12},
      {"Controller::NotifyParentWindowPositionChanged",
       slot_of<ctl>([](ctl* c) { c->NotifyParentWindowPositionChanged(); }), 23},
      {"Controller::Close", slot_of<ctl>([](ctl* c) { c->Close(); }), 24},
      {"Controller::get_CoreWebView2", slot_of<ctl>([](ctl* c) { c->get_CoreWebView2(nullptr); }), 25},
      {"Controller2::put_DefaultBackgroundColor", slot_of<ICoreWebView2Controller2>([](ICoreWebView2Controller2* c) {
         // Slot 27 is reached only if the base interface ends exactly at 25, so this row also
         // checks the length of the controller's list.
         c->put_DefaultBackgroundColor(color_argb{});
       }),
       27},
  });
}

// When one row fails, look at the placeholders between it and the last row that passes: a missing
// or extra one shifts every later method by the same amount.
TEST(WebviewAbi, WebViewSlots) {
  using view = ICoreWebView2;
  expect_slots({
      {"get_Settings", slot_of<view>([](view* v) { v->get_Settings(nullptr); }), 3},
      {"Navigate", slot_of<view>([](view* v) { v->Navigate(L""); }), 5},
      {"add_NavigationStarting", slot_of<view>([](view* v) { v->add_NavigationStarting(nullptr, nullptr); }), 7},
      {"add_FrameNavigationStarting", slot_of<view>([](view* v) { v->add_FrameNavigationStarting(nullptr, nullptr); }),
       17},
      {"add_ProcessFailed", slot_of<view>([](view* v) { v->add_ProcessFailed(nullptr, nullptr); }), 25},
      {"Reload", slot_of<view>([](view* v) { v->Reload(); }), 31},
      {"AddScriptToExecuteOnDocumentCreated",
       slot_of<view>([](view* v) { v->AddScriptToExecuteOnDocumentCreated(L"", nullptr); }), 27},
      {"PostWebMessageAsJson", slot_of<view>([](view* v) { v->PostWebMessageAsJson(L""); }), 32},
      {"add_WebMessageReceived", slot_of<view>([](view* v) { v->add_WebMessageReceived(nullptr, nullptr); }), 34},
      {"add_WebResourceRequested", slot_of<view>([](view* v) { v->add_WebResourceRequested(nullptr, nullptr); }), 55},
      {"AddWebResourceRequestedFilter", slot_of<view>([](view* v) { v->AddWebResourceRequestedFilter(L"*", 0); }), 57},
  });
}

// Goes through the derived interface for the base's setters too, which shows that inheritance
// leaves slots 6 to 18 in place and that the added methods carry on from 21.
TEST(WebviewAbi, SettingsSlots) {
  using set = ICoreWebView2Settings3;
  expect_slots({
      {"put_IsWebMessageEnabled", slot_of<set>([](set* s) { s->put_IsWebMessageEnabled(TRUE); }), 6},
      {"put_IsStatusBarEnabled", slot_of<set>([](set* s) { s->put_IsStatusBarEnabled(FALSE); }), 10},
      {"put_AreDevToolsEnabled", slot_of<set>([](set* s) { s->put_AreDevToolsEnabled(FALSE); }), 12},
      {"put_AreDefaultContextMenusEnabled", slot_of<set>([](set* s) { s->put_AreDefaultContextMenusEnabled(FALSE); }),
       14},
      {"put_AreHostObjectsAllowed", slot_of<set>([](set* s) { s->put_AreHostObjectsAllowed(FALSE); }), 16},
      {"put_IsZoomControlEnabled", slot_of<set>([](set* s) { s->put_IsZoomControlEnabled(FALSE); }), 18},
      {"put_AreBrowserAcceleratorKeysEnabled",
       slot_of<set>([](set* s) { s->put_AreBrowserAcceleratorKeysEnabled(FALSE); }), 24},
  });
}

// Invoke is the one method the runtime calls on the host, so its slot matters in the other
// direction. The Release row checks the ground the rest stands on: IUnknown has to take up slots 0
// to 2 for the first own method to be 3.
TEST(WebviewAbi, EventArgumentAndHandlerSlots) {
  using msg = ICoreWebView2WebMessageReceivedEventArgs;
  using res = ICoreWebView2WebResourceRequestedEventArgs;
  using nav = ICoreWebView2NavigationStartingEventArgs;
  expect_slots({
      {"WebMessage get_Source", slot_of<msg>([](msg* a) { a->get_Source(nullptr); }), 3},
      {"WebMessage TryGetWebMessageAsString", slot_of<msg>([](msg* a) { a->TryGetWebMessageAsString(nullptr); }), 5},
      {"WebResource get_Request", slot_of<res>([](res* a) { a->get_Request(nullptr); }), 3},
      {"WebResource put_Response", slot_of<res>([](res* a) { a->put_Response(nullptr); }), 5},
      {"Request get_Uri",
       slot_of<ICoreWebView2WebResourceRequest>([](ICoreWebView2WebResourceRequest* r) { r->get_Uri(nullptr); }), 3},
      {"NavigationStarting get_Uri", slot_of<nav>([](nav* a) { a->get_Uri(nullptr); }), 3},
      {"NavigationStarting put_Cancel", slot_of<nav>([](nav* a) { a->put_Cancel(TRUE); }), 8},
      {"ProcessFailed get_ProcessFailedKind",
       slot_of<ICoreWebView2ProcessFailedEventArgs>(
           [](ICoreWebView2ProcessFailedEventArgs* a) { a->get_ProcessFailedKind(nullptr); }),
       3},
      {"environment handler Invoke",
       slot_of<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
           [](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* h) { h->Invoke(S_OK, nullptr); }),
       3},
      {"IUnknown Release", slot_of<ICoreWebView2>([](ICoreWebView2* v) { v->Release(); }), 2},
  });
}

}  // namespace
}  // namespace norvik::host::wv2
