/*
 * Keeps one timestamp, that of the unanswered question, and measures the page's silence from it.
 */
#include "window_shell/stuck_playback.h"

namespace lumaro::window_shell {

StuckPlayback::Tick StuckPlayback::tick(Clock::time_point now) {
  if (!asked_) {
    asked_ = now;
    return Tick::Ask;
  }
  if (now - *asked_ < kStuckAfter) return Tick::Wait;
  asked_.reset();
  return Tick::Stuck;
}

}  // namespace lumaro::window_shell
