#pragma once
// The program's one host command, `open_site`: opens the player site in the
// hidden site window and starts the reveal watchdog.
#include <string>

#include "window_shell/application.h"

namespace lumaro {

inline constexpr std::string_view kOpenSite = "open_site";

// The command handler: takes exactly `open_site` and starts its body on the
// worker pool; leaves every other name to the shell.
bool handle_command(const window_shell::AppHandle& app, window_shell::Invocation& invocation);

// The body. Answers nothing on success, or the text that rejects the page's
// promise.
Result open_site(const window_shell::AppHandle& app, const window_shell::Payload& payload);

window_shell::WindowSettings site_window(std::string url);

}  // namespace lumaro
