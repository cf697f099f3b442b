#include "window_shell/webview2/loader.h"

#include <string>

namespace lumaro::window_shell::webview2 {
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

HMODULE load_loader() {
  const std::wstring folder = executable_folder();
  if (!folder.empty()) {
    if (HMODULE beside = LoadLibraryW((folder + kLoaderName).c_str())) return beside;
  }
  // The application's and the system's folders, never the current
  // directory or PATH, where anyone could leave a DLL of that name.
  return LoadLibraryExW(kLoaderName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

}  // namespace lumaro::window_shell::webview2
