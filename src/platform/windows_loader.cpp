// The WebView2 runtime query, through the loader DLL opened at run time:
// its one entry point is declared here from its documentation
// (platform/windows.h).
#include "platform/windows.h"
#include "window_shell/webview2/loader.h"
#include "window_shell/browser_version.h"
#include "window_shell/windows_text.h"

namespace lumaro::platform {

bool runtime_reported(BrowserVersionQuery query) {
  LPWSTR version = nullptr;
  const HRESULT result = query(nullptr, &version);
  const window_shell::CoTaskText owned(version);
  // Older loaders answer S_OK with no text when no runtime is found. A
  // runtime older than the one the environment asks for would refuse to
  // make it: as good as none.
  return SUCCEEDED(result) && owned != nullptr && !window_shell::older_than_least(window_shell::to_utf8(owned.get()));
}

BrowserVersionQuery browser_version_query() {
  HMODULE loader = window_shell::webview2::load_loader();
  if (!loader) return nullptr;
  return reinterpret_cast<BrowserVersionQuery>(
      reinterpret_cast<void*>(GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
}

bool web_engine_available() {
  // The loader decides where to look for a runtime (its environment
  // overrides, the registry); nothing is set beforehand.
  const BrowserVersionQuery query = browser_version_query();
  return query != nullptr && runtime_reported(query);
}

}  // namespace lumaro::platform
