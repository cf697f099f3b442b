#pragma once
// The Windows half of the platform seam, in the pieces that the Windows unit
// tests drive with stand-ins for the system's functions.
#include <windows.h>

#include "platform/platform.h"

namespace lumaro::platform {

// GetAvailableCoreWebView2BrowserVersionString, as WebView2Loader.dll
// documents it: no browser folder, and a version text to free with
// CoTaskMemFree.
using BrowserVersionQuery = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

// A runtime is installed when the query succeeds with a version text, an
// empty one included.
bool runtime_reported(BrowserVersionQuery query);

// The query of the loaded loader, or null when the DLL or its entry is missing.
BrowserVersionQuery browser_version_query();

using WindowAttributeSetter = HRESULT(WINAPI*)(HWND window, DWORD attribute, LPCVOID value, DWORD size);

// The four Desktop Window Manager attributes, in their order; each result
// is ignored, so an older system simply keeps its default frame.
void set_title_bar_attributes(HWND window, const TitleBarColours& colours, WindowAttributeSetter set);

// 0x00BBGGRR.
COLORREF colour_ref(window_shell::Rgba colour);

}  // namespace lumaro::platform
