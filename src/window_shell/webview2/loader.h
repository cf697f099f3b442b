#pragma once
// WebView2Loader.dll, where the program looks for it: the runtime check asks
// it for a runtime, the backend for an environment.
#include <windows.h>

namespace lumaro::window_shell::webview2 {

// Beside the executable, else from the system's DLL folders; null when there
// is none. Stays loaded for the process's life.
HMODULE load_loader();

}  // namespace lumaro::window_shell::webview2
