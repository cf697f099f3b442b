// The Windows half of the platform seam: the user's interface language, the
// message box and the title-bar colours (the runtime query is in
// windows_loader.cpp).
#include "platform/windows.h"
#include "window_shell/windows_text.h"

#include <dwmapi.h>

namespace lumaro::platform {

NoticePlatform notice_platform() { return NoticePlatform::Windows; }

NoticeLanguage user_notice_language() { return language_from_langid(GetUserDefaultUILanguage()); }

void show_error_box(std::string_view title, std::string_view message) {
  constexpr UINT kStyle = MB_OK | MB_ICONERROR | MB_APPLMODAL;
  static_assert(kStyle == 0x10);
  const std::wstring wide_title = window_shell::to_utf16z(title);
  const std::wstring wide_message = window_shell::to_utf16z(message);
  // Nothing to do if the box cannot be shown: the program ends either way.
  MessageBoxW(nullptr, wide_message.c_str(), wide_title.c_str(), kStyle);
}

COLORREF colour_ref(window_shell::Rgba colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

void set_title_bar_attributes(HWND window, const TitleBarColours& colours, WindowAttributeSetter set) {
  // Numbered rather than named: older SDK headers lack these attributes, and
  // systems before Windows 11 refuse them, which leaves the default frame.
  constexpr DWORD kUseImmersiveDarkMode = 20;
  constexpr DWORD kBorderColor = 34;
  constexpr DWORD kCaptionColor = 35;
  constexpr DWORD kTextColor = 36;
  const struct {
    DWORD attribute;
    DWORD value;
  } attributes[] = {
      {kUseImmersiveDarkMode, TRUE},
      {kCaptionColor, colour_ref(colours.caption)},
      {kBorderColor, colour_ref(colours.border)},
      {kTextColor, colour_ref(colours.text)},
  };
  for (const auto& [attribute, value] : attributes) set(window, attribute, &value, sizeof value);
}

void tint_title_bar(window_shell::Window&, std::optional<std::uintptr_t> native_handle,
                    const TitleBarColours& colours) {
  if (!native_handle) return;
  set_title_bar_attributes(reinterpret_cast<HWND>(*native_handle), colours, DwmSetWindowAttribute);
}

// WebView2 draws a window's first frame itself, and its loader is small.
std::optional<window_shell::ShownFrame> show_first_frame(const window_shell::Config&) {
  return std::nullopt;
}

}  // namespace lumaro::platform
