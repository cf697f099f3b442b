// The WebView2 backend of the window shell: one environment for every window
// (the profile folder, the browser arguments, the bundle scheme), made with
// the first window, and the windows themselves.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <vector>

#include "window_shell/browser_version.h"
#include "window_shell/engine.h"
#include "window_shell/webview2/browser_window.h"
#include "window_shell/webview2/com.h"
#include "window_shell/webview2/loader.h"
#include "window_shell/pages.h"
#include "window_shell/webview2/webview2.h"

namespace lumaro::window_shell::webview2 {
namespace {

// A copy for the runtime to free with CoTaskMemFree.
LPWSTR co_task_copy(std::wstring_view text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!copy) return nullptr;
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = L'\0';
  return copy;
}

HRESULT copy_out(std::wstring_view text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = co_task_copy(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT put_out(BOOL value, BOOL* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// UTF-16 without the closing NUL that Windows calls take.
std::wstring wide(std::string_view text) {
  std::wstring converted = to_utf16z(text);
  converted.pop_back();
  return converted;
}

// The bundle scheme, registered with the environment: an origin with a host
// (lumaro://localhost), a secure context, and requests with an Origin header
// admitted from its own origin alone.
class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  SchemeRegistration(const std::string& scheme, const std::string& origin)
      : name_(wide(scheme)), origin_(wide(origin)) {}
  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return copy_out(name_, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override { return put_out(TRUE, value); }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (!count || !origins) return E_POINTER;
    auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR)));
    if (!list) return E_OUTOFMEMORY;
    list[0] = co_task_copy(origin_);
    *count = 1;
    *origins = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override { return put_out(TRUE, value); }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_NOTIMPL; }

 private:
  std::wstring name_;
  std::wstring origin_;
};

// What the environment is made with: the browser arguments and the scheme.
class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  EnvironmentOptions(const std::string& arguments, ComPtr<ICoreWebView2CustomSchemeRegistration> scheme)
      : arguments_(wide(arguments)), scheme_(std::move(scheme)) {}
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return copy_out(arguments_, value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_out(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    return put_out(FALSE, allow);
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                         ICoreWebView2CustomSchemeRegistration*** out) override {
    if (!count || !out) return E_POINTER;
    auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(CoTaskMemAlloc(sizeof(void*)));
    if (!list) return E_OUTOFMEMORY;
    scheme_->AddRef();
    list[0] = scheme_.get();
    *count = 1;
    *out = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  // The release whose interfaces this backend declares; the runtime check
  // shows the notice for an older runtime.
  std::wstring target_version_ = wide(kLeastBrowserVersion);
  std::wstring arguments_;
  ComPtr<ICoreWebView2CustomSchemeRegistration> scheme_;
};

// The 32 x 32 RGBA window icon, as Windows draws icons: BGRA rows, top down.
HICON make_icon(std::span<const std::uint8_t> rgba) {
  constexpr int kSide = 32;
  if (rgba.size() != kSide * kSide * 4) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = kSide;
  header.bV5Height = -kSide;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!colour) return nullptr;
  auto* pixels = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    pixels[i] = rgba[i + 2];
    pixels[i + 1] = rgba[i + 1];
    pixels[i + 2] = rgba[i];
    pixels[i + 3] = rgba[i + 3];
  }
  HBITMAP mask = CreateBitmap(kSide, kSide, 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  DeleteObject(colour);
  return icon;
}

std::wstring bridge_document_script(const EngineSettings& settings) {
  std::string script(pages::bridge_transport_js);
  auto replace = [&script](std::string_view placeholder, const std::string& value) {
    if (auto at = script.find(placeholder); at != std::string::npos) script.replace(at, placeholder.size(), value);
  };
  replace("__BRIDGE_HANDLER__", settings.bridge_handler);
  replace("__BRIDGE_SCRIPT__", settings.bridge_script);
  return to_utf16z(script);
}

class WebView2Engine final : public Engine, public Host {
 public:
  ~WebView2Engine() override {
    // The windows are gone by now (the shell releases them first).
    environment_.reset();
    if (icon_) DestroyIcon(icon_);
    if (com_started_) CoUninitialize();
    if (instance_) CloseHandle(instance_);
  }

  Result start(const EngineSettings& settings, EngineHooks& hooks) override {
    settings_ = settings;
    hooks_ = &hooks;
    // The runtime's objects live in this thread's single-threaded apartment
    // and call back through its message loop.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com)) return Result::failure("cannot start COM on the main thread");
    com_started_ = true;
    HMODULE loader = load_loader();
    create_ = loader ? reinterpret_cast<CreateEnvironmentWithOptions>(reinterpret_cast<void*>(
                           GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")))
                     : nullptr;
    if (!create_) return Result::failure("the WebView2 loader cannot create an environment");
    script_ = bridge_document_script(settings_);
    icon_ = make_icon(settings_.window_icon);
    register_window_classes(icon_);
    return Done{};
  }

  Outcome<std::unique_ptr<EngineWindow>> create_window(const EngineWindowOptions& options) override {
    auto window = std::make_unique<BrowserWindow>(options, *this);
    if (!window->created()) return Outcome<std::unique_ptr<EngineWindow>>::failure("cannot create the native window");
    windows_.push_back(window.get());
    // Every window shares the profile, which takes one set of arguments:
    // the first window's.
    if (!arguments_) arguments_ = options.browser_arguments;
    if (environment_) {
      window->attach();
    } else {
      create_environment();
    }
    return std::unique_ptr<EngineWindow>(std::move(window));
  }

  // One program per desktop session: a mutex named in the session's own
  // namespace. A later start brings the running program's window to the
  // front (the player, else its splash) and ends; the user has just started
  // it, so the system lets it hand the foreground over.
  bool hand_over_to_running_instance() override {
    const std::wstring name = L"Local\\" + to_utf16z(settings_.application_id);
    instance_ = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!instance_ || GetLastError() != ERROR_ALREADY_EXISTS) return false;
    for (const wchar_t* window_class : {kFramedClass, kFramelessClass}) {
      for (HWND window = nullptr; (window = FindWindowExW(nullptr, window, window_class, nullptr));) {
        if (!IsWindowVisible(window)) continue;
        if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
        return true;
      }
    }
    return true;
  }

  std::string gl_renderer() override { return {}; }  // the runtime composites as it sees fit

  // --- Host ------------------------------------------------------------------

  const EngineSettings& settings() const override { return settings_; }
  EngineHooks& hooks() override { return *hooks_; }
  const std::wstring& document_script() const override { return script_; }
  ICoreWebView2Environment* environment() override { return environment_.get(); }
  bool& dialog_open() override { return dialog_open_; }
  void forget(BrowserWindow* window) override { std::erase(windows_, window); }

  void restart_environment() override {
    if (!environment_) return;  // a new one is on its way
    environment_.reset();
    for (BrowserWindow* window : windows_) window->detach();
    create_environment();
  }

  void view_failed(const char* what, HRESULT error) override {
    if (error == HRESULT_FROM_WIN32(ERROR_INVALID_STATE) || std::exchange(view_renewed_, true)) fail(what, error);
    std::fprintf(stderr, "lumaro: %s (HRESULT 0x%08lX); trying a new environment\n", what,
                 static_cast<unsigned long>(error));
    std::fflush(stderr);
    restart_environment();
  }

 private:
  void create_environment() {
    if (creating_) return;
    creating_ = true;
    auto scheme = ComPtr<ICoreWebView2CustomSchemeRegistration>::adopt(
        new SchemeRegistration(settings_.scheme, settings_.scheme + "://localhost"));
    auto options = ComPtr<EnvironmentOptions>::adopt(new EnvironmentOptions(arguments_.value_or(""), scheme));
    std::wstring profile = to_utf16z(settings_.profile_directory);
    std::replace(profile.begin(), profile.end(), L'/', L'\\');
    const HRESULT started = create_(
        nullptr, profile.c_str(), options.get(),
        make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [this](HRESULT error, ICoreWebView2Environment* created) {
              creating_ = false;
              if (FAILED(error) || !created) fail("cannot create the WebView2 environment", error);
              environment_ = ComPtr<ICoreWebView2Environment>::share(created);
              for (BrowserWindow* window : windows_) window->attach();
              return S_OK;
            })
            .get());
    if (FAILED(started)) fail("cannot create the WebView2 environment", started);
  }

  // No window can ever show a page: the start has failed after all.
  [[noreturn]] static void fail(const char* what, HRESULT error) {
    std::fprintf(stderr, "lumaro: %s (HRESULT 0x%08lX)\n", what, static_cast<unsigned long>(error));
    std::fflush(stderr);
    ExitProcess(1);
  }

  EngineSettings settings_;
  EngineHooks* hooks_ = nullptr;
  bool com_started_ = false;
  HANDLE instance_ = nullptr;  // held for the process's life
  CreateEnvironmentWithOptions create_ = nullptr;
  std::wstring script_;
  std::optional<std::string> arguments_;
  HICON icon_ = nullptr;
  ComPtr<ICoreWebView2Environment> environment_;
  bool creating_ = false;
  bool dialog_open_ = false;
  bool view_renewed_ = false;  // a new environment was made once for a view that failed
  std::vector<BrowserWindow*> windows_;  // the live ones; each removes itself
};

}  // namespace
}  // namespace lumaro::window_shell::webview2

namespace lumaro::window_shell {

Outcome<std::unique_ptr<Engine>> open_engine() {
  return std::unique_ptr<Engine>(std::make_unique<webview2::WebView2Engine>());
}

}  // namespace lumaro::window_shell
