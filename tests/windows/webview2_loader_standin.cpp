// A stand-in for WebView2Loader.dll, built once per answer: a version text,
// as on a machine with a runtime (LUMARO_STANDIN_VERSION), or with one older
// than the program asks for (LUMARO_STANDIN_OLD); E_FAIL, as from a
// broken installation (LUMARO_STANDIN_FAILURE); or no entry point at all
// (LUMARO_STANDIN_NO_ENTRY).
#include <objbase.h>
#include <windows.h>

#include <cwchar>
#include <iterator>

#ifndef LUMARO_STANDIN_NO_ENTRY
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
  *version = nullptr;
#if defined(LUMARO_STANDIN_VERSION) || defined(LUMARO_STANDIN_OLD)
  if (browser_folder != nullptr) return E_INVALIDARG;  // the program passes none
#ifdef LUMARO_STANDIN_OLD
  constexpr wchar_t kVersion[] = L"109.0.1518.140";  // the last release for Windows 7
#else
  constexpr wchar_t kVersion[] = L"131.0.2903.70";
#endif
  auto* text = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kVersion));
  if (!text) return E_OUTOFMEMORY;
  std::wmemcpy(text, kVersion, std::size(kVersion));
  *version = text;
  return S_OK;
#else
  (void)browser_folder;
  return E_FAIL;
#endif
}
#endif
