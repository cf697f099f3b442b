#pragma once
// Where a remote page could leave the user with no way back, and what the
// shell does instead: a link to a scheme that nothing here handles stays
// where it is; an empty page, a certificate that cannot be trusted and a
// failed load get a page of the shell's own that names the host and the
// problem, with a button back to the player. (A page that stops answering
// gets a notice: recovery.h.)
#include <string>
#include <string_view>

#include "window_shell/engine.h"

namespace lumaro::window_shell {

// What becomes of a top-level navigation of a remote page.
enum class NavigationChoice {
  Go,       // a web address: the engine loads it
  StayPut,  // a scheme that no program here handles (mailto:, magnet:, view-source:, ...)
  Blank,    // about:blank: the dead-end page instead
};
NavigationChoice choose_navigation(std::string_view target);

// MirrorLost: the player's own server no longer answers; the program looks
// for another of its mirrors meanwhile (mirror_failover.h).
enum class DeadEnd { Blank, Certificate, LoadFailed, MirrorLost };

// Which dead end a failed top-level load of `address` is, in a window whose
// player is at `player`.
DeadEnd dead_end_of(LoadFailure failure, std::string_view address, std::string_view player);

// The page in place of the dead end: `host` named in its text, its button
// going to `player`. Like the stopped page, no scheme serves it.
std::string dead_end_page(DeadEnd problem, std::string_view host, std::string_view player);

// The host of an address as the address bar shows it; the address itself
// when it has none.
std::string host_of(std::string_view address);

}  // namespace lumaro::window_shell
