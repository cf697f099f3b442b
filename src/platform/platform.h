#pragma once
// The platform seam: the few calls that differ between operating systems.
// linux.cpp and linux_notice.cpp serve this machine; windows.cpp holds the
// Windows half (WebView2 loader, GetUserDefaultUILanguage, MessageBoxW,
// DwmSetWindowAttribute) and slots in without touching anything else.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime_check.h"

namespace lumaro::shell {
class Window;
}

namespace lumaro::platform {

// Which notice table applies on this system.
NoticePlatform notice_platform();

// Whether the web engine can be loaded. Called before any window, thread or
// engine object exists.
bool web_engine_available();

// The language of the user's interface, reduced to a notice language.
NoticeLanguage user_notice_language();

// A modal error box without owner: one OK button and the error icon.
// Returns once the user has dismissed it.
void show_error_box(std::string_view title, std::string_view message);

// Dark title bar, caption and border #021F06, white caption text, where the
// system offers the means. `native_handle` is the window's native handle.
void tint_title_bar(shell::Window& window, std::uintptr_t native_handle);

}  // namespace lumaro::platform
