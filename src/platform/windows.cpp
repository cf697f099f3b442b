// The Windows half of the platform seam: the WebView2 loader's runtime
// query, the user's interface language, the message box and the title-bar
// colours. Link with WebView2Loader, ole32, user32 and dwmapi.
#ifdef _WIN32

#include <memory>
#include <string>

#include <windows.h>
#include <dwmapi.h>
#include <objbase.h>

#include <WebView2.h>

#include "platform/platform.h"

namespace lumaro::platform {
namespace {

struct CoTaskMemDeleter {
  void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

const wchar_t* as_wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

}  // namespace

NoticePlatform notice_platform() { return NoticePlatform::Windows; }

bool web_engine_available() {
  // The loader decides where to look (its environment overrides, the
  // registry); the version itself does not matter, an empty one included.
  wchar_t* version = nullptr;
  const HRESULT result = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
  const std::unique_ptr<wchar_t, CoTaskMemDeleter> owned_version(version);
  return SUCCEEDED(result);
}

NoticeLanguage user_notice_language() { return language_from_langid(GetUserDefaultUILanguage()); }

void show_error_box(std::string_view title, std::string_view message) {
  constexpr UINT kStyle = MB_OK | MB_ICONERROR | MB_APPLMODAL;
  static_assert(kStyle == 0x10);
  const std::u16string wide_title = to_utf16z(title);
  const std::u16string wide_message = to_utf16z(message);
  // Nothing to do if the box cannot be shown: the program ends either way.
  MessageBoxW(nullptr, as_wide(wide_message), as_wide(wide_title), kStyle);
}

// COLORREF: 0x00BBGGRR.
int colour_ref(window_shell::Rgba colour) {
  return colour.red | (colour.green << 8) | (colour.blue << 16);
}

void tint_title_bar(window_shell::Window&, std::optional<std::uintptr_t> native_handle,
                    const TitleBarColours& colours) {
  if (!native_handle) return;
  // Numbered rather than named: older SDK headers lack these attributes, and
  // systems before Windows 11 refuse them, which leaves the default frame.
  constexpr DWORD kUseImmersiveDarkMode = 20;
  constexpr DWORD kBorderColor = 34;
  constexpr DWORD kCaptionColor = 35;
  constexpr DWORD kTextColor = 36;
  const struct {
    DWORD attribute;
    int value;
  } attributes[] = {
      {kUseImmersiveDarkMode, 1},
      {kCaptionColor, colour_ref(colours.caption)},
      {kBorderColor, colour_ref(colours.border)},
      {kTextColor, colour_ref(colours.text)},
  };
  const HWND native = reinterpret_cast<HWND>(*native_handle);
  for (const auto& [attribute, value] : attributes) {
    DwmSetWindowAttribute(native, attribute, &value, sizeof value);
  }
}

}  // namespace lumaro::platform

#endif  // _WIN32
