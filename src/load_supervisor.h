#pragma once
// When the hidden site window becomes visible: after its second finished
// load (the first one is reloaded), or ten seconds after it was created.
// The site window starts held (WindowSettings::starts_held): its first load,
// which the reload throws away, runs none of the page's own scripts, so the
// player does not open the stream twice. The hold goes before the reload,
// or at a reveal that comes first.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "configuration.h"
#include "window_shell/application.h"
#include "window_shell/mirror_failover.h"

namespace lumaro {

inline constexpr std::string_view kReloadScript = "window.location.reload()";
inline constexpr std::chrono::seconds kRevealDelay{10};

// Finished loads of the site window since the process started.
using LoadCounter = std::atomic<std::uint32_t>;

enum class LoadAction { None, Reload, Reveal };

// The decision for one page-load event of the window `label`; counts the
// finished loads of the site window.
LoadAction on_page_load(LoadCounter& counter, std::string_view label, window_shell::PageLoadKind kind);

// The page-load handler: owns the counter. With `failover` (shared with
// command_handler, site_command.h) it also watches the player's mirror: a
// failed load of it opens the finder, and a load that reaches it again
// while the finder looks closes it.
window_shell::PageLoadHandler load_supervisor(std::shared_ptr<LoadCounter> counter,
                                              std::shared_ptr<window_shell::MirrorFailover> failover = nullptr);

// Raise: the site window takes the focus where the desktop lets it. A load
// the shell made to recover a dead page only asks for the user's attention.
enum class RevealFocus { Raise, Attention };

// Releases the site window's hold, shows and focuses it, then asks the splash window to close;
// windows that are gone are skipped. Any thread.
void reveal(const window_shell::AppHandle& app, RevealFocus focus = RevealFocus::Raise);

// Sleeps, reveals once, and ends; neither joined nor remembered.
void start_reveal_watchdog(window_shell::AppHandle app);

}  // namespace lumaro
