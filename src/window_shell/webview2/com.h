#pragma once
// Owning COM references, and callbacks the runtime can hold: the backend's
// every COM reference goes through these.
#include <objbase.h>
#include <unknwn.h>

#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <tuple>
#include <utility>

#include "window_shell/windows_text.h"

namespace lumaro::window_shell::webview2 {

// One reference to a COM object, released with the owner.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Adopts a reference the caller already holds (a fresh object, an out
  // parameter filled in).
  static ComPtr adopt(T* raw) {
    ComPtr owned;
    owned.raw_ = raw;
    return owned;
  }
  // Takes a reference of its own to an object someone else holds.
  static ComPtr share(T* raw) {
    if (raw) raw->AddRef();
    return adopt(raw);
  }
  ComPtr(const ComPtr& other) : raw_(other.raw_) {
    if (raw_) raw_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(raw_, other.raw_);
    return *this;
  }
  ~ComPtr() { reset(); }

  void reset() {
    if (T* raw = std::exchange(raw_, nullptr)) raw->Release();
  }
  T* get() const { return raw_; }
  T* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  // For out parameters: releases what is held, then lets the callee fill it.
  T** put() {
    reset();
    return &raw_;
  }

  // Another interface of the same object, or none.
  template <class U>
  ComPtr<U> as() const {
    ComPtr<U> other;
    if (raw_) raw_->QueryInterface(U::iid, reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* raw_ = nullptr;
};

// A COM object of our own implementing one or more interfaces, counted.
template <class... Interfaces>
class ComObject : public Interfaces... {
 public:
  virtual ~ComObject() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(static_cast<First*>(this));
    } else {
      ((IsEqualIID(iid, Interfaces::iid) ? (*out = static_cast<Interfaces*>(this), true) : false) || ...);
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
  std::atomic<ULONG> references_{1};
};

// A completion or event handler: the interface's one Invoke method runs
// `call`. The runtime calls it on the thread that registered it. No C++
// exception may unwind through the runtime's frames, which know nothing of
// them: one that escapes `call` becomes an error result at the boundary.
template <class Interface, class... Args>
class Handler final : public ComObject<Interface> {
 public:
  explicit Handler(std::function<HRESULT(Args...)> call) : call_(std::move(call)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) noexcept override {
    try {
      return call_(args...);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  std::function<HRESULT(Args...)> call_;
};

template <class Method>
struct HandlerFor;
template <class Interface, class... Args>
struct HandlerFor<HRESULT (Interface::*)(Args...)> {
  using type = Handler<Interface, Args...>;
};

// make_handler<ICoreWebView2ContentLoadingEventHandler>([](ICoreWebView2*, auto* args) { ... })
template <class Interface, class Call>
ComPtr<Interface> make_handler(Call call) {
  using Implementation = typename HandlerFor<decltype(&Interface::Invoke)>::type;
  return ComPtr<Interface>::adopt(new Implementation(std::move(call)));
}

// A text the runtime allocated for the caller, as UTF-8.
inline std::string take_text(LPWSTR text) {
  const CoTaskText owned(text);
  return owned ? to_utf8(owned.get()) : std::string();
}

}  // namespace lumaro::window_shell::webview2
