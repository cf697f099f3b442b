// The WebView2 runtime query, through the loader DLL opened at run time:
// there is no SDK in this build, so the one entry point is declared here
// from its documentation (platform/windows.h).
#include <string>

#include "platform/windows.h"
#include "platform/windows_text.h"

namespace lumaro::platform {
namespace {

constexpr wchar_t kLoaderName[] = L"WebView2Loader.dll";

std::wstring executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

}  // namespace

bool runtime_reported(BrowserVersionQuery query) {
  LPWSTR version = nullptr;
  const HRESULT result = query(nullptr, &version);
  const CoTaskText owned(version);
  // Older loaders answer S_OK with no text when no runtime is found.
  return SUCCEEDED(result) && owned != nullptr;
}

HMODULE load_webview2_loader() {
  const std::wstring folder = executable_folder();
  if (!folder.empty()) {
    if (HMODULE beside = LoadLibraryW((folder + kLoaderName).c_str())) return beside;
  }
  // The application's and the system's folders, never the current
  // directory or PATH, where anyone could leave a DLL of that name.
  return LoadLibraryExW(kLoaderName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

BrowserVersionQuery browser_version_query() {
  HMODULE loader = load_webview2_loader();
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
