#pragma once
// The platform seam: the few calls that differ between operating systems.
// linux.cpp and linux_notice.cpp serve this machine; windows.cpp holds the
// Windows half (WebView2 loader, GetUserDefaultUILanguage, MessageBoxW,
// DwmSetWindowAttribute) and slots in without touching anything else.
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime_check.h"
#include "window_shell/application.h"

namespace lumaro::platform {

// Which notice table applies on this system.
NoticePlatform notice_platform();

// Whether the web engine can be loaded. Called before any window, thread or
// engine object exists.
bool web_engine_available();

// The first frame of the first declared window that draws one of its own
// (the splash), put on screen before the engine is opened, so that the user
// sees the window at once while the engine loads; the frame goes to the
// shell, which hands it to the engine. Nothing where the engine draws it
// (Windows), or where there is no display.
std::optional<window_shell::ShownFrame> show_first_frame(const window_shell::Config& config);

// The language of the user's interface, reduced to a notice language.
NoticeLanguage user_notice_language();

// A modal error box without owner: one OK button and the error icon.
// Returns once the user has dismissed it.
void show_error_box(std::string_view title, std::string_view message);

struct TitleBarColours {
  window_shell::Rgba caption;
  window_shell::Rgba text;
  window_shell::Rgba border;
};

// A dark title bar in these colours, where the system offers the means: on
// Windows through the window's native handle (nothing without one), on Linux
// on the shell's own title bar, whatever the display server.
void tint_title_bar(window_shell::Window& window, std::optional<std::uintptr_t> native_handle,
                    const TitleBarColours& colours);

}  // namespace lumaro::platform
