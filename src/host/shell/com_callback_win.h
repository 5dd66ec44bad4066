#pragma once
// Two small COM helpers for the web view host: an owning interface pointer, and a handler object
// whose Invoke calls a std::function. Handler objects are created with one reference, which the
// creator gives up after handing the object to the runtime (which keeps its own).
#include <windows.h>

#include <unknwn.h>

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

namespace norvik::host {

template <class T>
class com_ptr {
 public:
  com_ptr() = default;
  ~com_ptr() { reset(); }
  com_ptr(const com_ptr&) = delete;
  com_ptr& operator=(const com_ptr&) = delete;
  com_ptr(com_ptr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  com_ptr& operator=(com_ptr&& other) noexcept {
    if (this != &other) {
      reset();
      ptr_ = std::exchange(other.ptr_, nullptr);
    }
    return *this;
  }

  // Takes a pointer the callee has already AddRef'd for us (an out parameter).
  static com_ptr adopt(T* ptr) {
    com_ptr out;
    out.ptr_ = ptr;
    return out;
  }
  // Keeps a borrowed pointer (an Invoke argument) beyond the call.
  static com_ptr retain(T* ptr) {
    if (ptr != nullptr) ptr->AddRef();
    return adopt(ptr);
  }

  void reset() {
    if (ptr_ != nullptr) std::exchange(ptr_, nullptr)->Release();
  }
  T** put() {
    reset();
    return &ptr_;
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

template <class Interface, class... Args>
class com_callback final : public Interface {
 public:
  explicit com_callback(std::function<HRESULT(Args...)> body) : body_(std::move(body)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Interface::iid)) {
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
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_ ? body_(args...) : S_OK; }

 private:
  ~com_callback() = default;
  std::atomic<ULONG> refs_{1};
  std::function<HRESULT(Args...)> body_;
};

// A new handler with one reference, owned by the returned pointer.
template <class Interface, class... Args>
com_ptr<Interface> make_callback(std::type_identity_t<std::function<HRESULT(Args...)>> body) {
  return com_ptr<Interface>::adopt(new com_callback<Interface, Args...>(std::move(body)));
}

}  // namespace norvik::host
