#include "host/shell/webview_options_win.h"

#include <atomic>
#include <optional>
#include <utility>

namespace norvik::host {
namespace {

using namespace wv2;

// A copy the runtime frees with CoTaskMemFree; an unset value is answered as null, as the runtime
// tells an unset value from an empty one.
HRESULT give(const std::optional<std::wstring>& value, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!value) return S_OK;
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((value->size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::copy(value->c_str(), value->c_str() + value->size() + 1, copy);
  *out = copy;
  return S_OK;
}

class environment_options final : public ICoreWebView2EnvironmentOptions {
 public:
  explicit environment_options(std::wstring version) : version_(std::move(version)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // Only what is implemented: the runtime asks for newer option interfaces and must hear no.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, ICoreWebView2EnvironmentOptions::iid)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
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

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return give(std::wstring(), value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give(std::nullopt, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override { return give(version_, value); }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_ACCESSDENIED; }

 private:
  std::wstring version_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

com_ptr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring runtime_version) {
  return com_ptr<ICoreWebView2EnvironmentOptions>::adopt(new environment_options(std::move(runtime_version)));
}

}  // namespace norvik::host
