#pragma once
// Keys that a window takes for itself before its page sees them, by what
// the window is (the player's own keys are in viewer_keys.h). Header-only:
// the backend module links none of the shell.
#include "window_shell/viewer_keys.h"

namespace lumaro::window_shell {

// The splash has no frame, so no close button, and without a network it
// shows its spinner for as long as it is left: Escape alone closes it, as
// the desktop's close request does. A chord with Escape is someone else's.
inline bool closes_window(const KeyChord& press, bool closes_on_escape) {
  return closes_on_escape && press.key == ViewerKey::Escape && !press.control && !press.alt && !press.shift;
}

}  // namespace lumaro::window_shell
