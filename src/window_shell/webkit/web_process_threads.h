#pragma once
// The main threads of this program's web processes, as /proc tells their
// parent: WebKitGTK does not say which process holds a view's page, so the
// stuck-page watch reads them all (see all_asleep()). Under the engine's
// sandbox a web process is a grandchild, through bubblewrap. Nothing here
// acts on a process; the watch ends a page through its view alone.
#include <vector>

#include "window_shell/stuck_playback.h"

namespace lumaro::window_shell::webkit {

// Tiny reads, a few per process; nothing when /proc does not tell.
std::vector<MainThread> web_process_main_threads();

}  // namespace lumaro::window_shell::webkit
