#pragma once
// The program's one host command, `open_site`: opens the player site in the
// hidden site window and starts the reveal watchdog.
#include <memory>
#include <string>

#include "window_shell/application.h"
#include "window_shell/mirror_failover.h"

namespace lumaro {

inline constexpr std::string_view kOpenSite = "open_site";
// The hidden window in which the splash page looks for a live mirror again
// when the player's own stops answering.
inline constexpr std::string_view kFinderLabel = "finder";

// The command handler: takes exactly `open_site` and starts its body on the
// worker pool; leaves every other name to the shell.
bool handle_command(const window_shell::AppHandle& app, window_shell::Invocation& invocation);

// The body. Answers nothing on success, or the text that rejects the page's
// promise.
Result open_site(const window_shell::AppHandle& app, const window_shell::Payload& payload);

window_shell::WindowSettings site_window(std::string url);

// The splash page in its search form (`?failover`: a growing pause between
// passes), hidden; it does not keep the program running.
window_shell::WindowSettings finder_window();

// handle_command, with the player's mirror watched: the splash's hand-off
// names it, and the finder's `open_site` moves the site window to the
// mirror it found. `failover` is shared with the page-load supervisor, on
// the event-loop thread alone.
window_shell::CommandHandler command_handler(std::shared_ptr<window_shell::MirrorFailover> failover);

}  // namespace lumaro
