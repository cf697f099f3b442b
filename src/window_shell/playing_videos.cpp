/*
 * Keeps the set of playing documents and answers whether a report changed it between empty and
 * not.
 */
#include "window_shell/playing_videos.h"

namespace lumaro::window_shell {

bool PlayingVideos::report(std::string_view document, bool playing) {
  const bool before = any();
  if (playing) {
    playing_.emplace(document);
  } else if (auto found = playing_.find(document); found != playing_.end()) {
    playing_.erase(found);
  }
  // With two documents playing, one stopping answers false.
  return before != any();
}

bool PlayingVideos::forget_all() {
  const bool before = any();
  playing_.clear();
  return before;
}

}  // namespace lumaro::window_shell
