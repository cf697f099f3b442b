#pragma once
// Who takes the player window into fullscreen and out of it, and in which
// order the window and the engine are told.
//
// Two parties hold a fullscreen: the window (F11, the window manager) and
// the page (its requestFullscreen(), or the window's double-click on a
// video). While the page holds one, the engine alone brings the window in
// and out: the window asks the page to leave and lets the engine's own
// exit unfullscreen it. Unfullscreening the window first and then having
// the engine leave as well, while the view also changed its compositing,
// killed WebKitGTK 2.50's web process within a few cycles; the window goes
// first only when the page does not answer.
//
// A view that composites in software draws a <video> that is itself the
// fullscreen element black (the engine leaves it to its accelerated path),
// so such a view composites on the GPU while a video is fullscreen, and
// only then: switched once the page has finished entering (its
// fullscreenchange event), and back once the page has finished leaving and
// the window is out of fullscreen too. Switched inside the engine's own
// transitions (its enter and leave signals), the web process crashed or
// hung within a few cycles; switched back while weston still resized the
// window, the picture stood still after the exit.
#include <chrono>
#include <optional>

namespace lumaro::window_shell {

// What the backend does, each exactly as named.
enum class FullscreenStep {
  FullscreenWindow,  // the window alone covers the screen (F11)
  RestoreWindow,     // the window leaves fullscreen
  AskPageToLeave,    // the engine's own exit of the page's fullscreen
};

class Fullscreen {
 public:
  // How long a page that was asked to leave may take before the window
  // leaves without it: a page busy in a script never answers.
  static constexpr std::chrono::milliseconds kPageAnswer{1500};

  // The user's F11: in, or out of whatever fullscreen there is.
  FullscreenStep toggle();
  // The user's Escape: out, when anything is fullscreen.
  std::optional<FullscreenStep> leave();

  // The engine: the page entered fullscreen, or left it. Either way the
  // engine's own default brings the window along: the engine has to carry
  // out its transition to the end, or the page's state and the view's part.
  void page_entered();
  void page_left();
  // The window's own state changed (the window manager's answer to either
  // party, or its own fullscreen key). A window taken out of fullscreen
  // while the page still holds it asks the page to leave too.
  std::optional<FullscreenStep> window_changed(bool fullscreen);
  // The page asked to leave did not within kPageAnswer: the window leaves
  // without it.
  std::optional<FullscreenStep> page_unanswered() const;

  // A document of the page finished entering or leaving a fullscreen whose
  // element is one of its own videos.
  void video_fullscreen(bool entered);
  // A new page: no video of the old one is fullscreen any more.
  void page_replaced();
  // Whether the view should now composite on the GPU (if it composites in
  // software): true when that changed since the last call, which the
  // backend makes after each event above and each change of the window.
  bool gpu_changed();
  bool wants_gpu() const { return gpu_; }

  bool window_fullscreen() const { return window_; }
  bool page_fullscreen() const { return page_; }

 private:
  bool window_ = false;        // as the window manager last told
  bool page_ = false;          // between the engine's enter and leave
  bool asked_ = false;         // the page was asked to leave and has not yet
  int videos_ = 0;             // documents whose fullscreen element is a video
  bool gpu_ = false;           // as last answered by gpu_changed()
};

}  // namespace lumaro::window_shell
