/*
 * Each call returns at most one step for the caller to carry out; window_ and page_ change only
 * when its result is reported back.
 */
#include "window_shell/fullscreen.h"

namespace lumaro::window_shell {

FullscreenStep Fullscreen::toggle() {
  if (auto step = leave()) return *step;
  return FullscreenStep::FullscreenWindow;
}

std::optional<FullscreenStep> Fullscreen::leave() {
  if (page_) {
    asked_ = true;
    return FullscreenStep::AskPageToLeave;
  }
  if (window_) return FullscreenStep::RestoreWindow;
  return std::nullopt;
}

void Fullscreen::page_entered() {
  page_ = true;
  asked_ = false;
}

void Fullscreen::page_left() {
  page_ = false;
  asked_ = false;
}

std::optional<FullscreenStep> Fullscreen::window_changed(bool fullscreen) {
  window_ = fullscreen;
  if (fullscreen || !page_ || asked_) return std::nullopt;
  asked_ = true;
  return FullscreenStep::AskPageToLeave;
}

std::optional<FullscreenStep> Fullscreen::page_unanswered() const {
  if (page_ && asked_ && window_) return FullscreenStep::RestoreWindow;
  return std::nullopt;
}

void Fullscreen::video_fullscreen(bool entered) {
  if (entered) {
    ++videos_;
  } else if (videos_ > 0) {
    // A leave arriving after page_replaced() zeroed the count must not make it negative.
    --videos_;
  }
}

void Fullscreen::page_replaced() { videos_ = 0; }

bool Fullscreen::gpu_changed() {
  // The old gpu_ keeps the GPU after the last video ends until the window leaves too; F11 alone,
  // with gpu_ false, never switches it on.
  const bool wanted = videos_ > 0 || (gpu_ && window_);
  if (wanted == gpu_) return false;
  gpu_ = wanted;
  return true;
}

}  // namespace lumaro::window_shell
