#pragma once
// Which documents of a player window play a video now, so the screen stays
// awake while any does (muted or looping too) and sleeps again when the
// last one pauses, ends, or its document goes.
#include <set>
#include <string>
#include <string_view>

namespace lumaro::window_shell {

class PlayingVideos {
 public:
  // One document's report (a frame's, by an id of its own); answers true
  // when whether anything plays has changed.
  bool report(std::string_view document, bool playing);
  // The window's page has gone (a navigation, the window closing).
  bool forget_all();
  bool any() const { return !playing_.empty(); }

 private:
  std::set<std::string, std::less<>> playing_;
};

}  // namespace lumaro::window_shell
