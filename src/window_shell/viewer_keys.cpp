/*
 * Stateless lookups from input to ViewerAction, and the ladder of zoom levels. Keys are split by
 * who goes first: some are taken before the page sees them, the rest only when the page left them
 * alone. An empty result means the input is not the viewer's.
 */
#include "window_shell/viewer_keys.h"

#include <array>

namespace lumaro::window_shell {
namespace {

// Must stay in ascending order, as zoom_step() takes the first level it meets beyond the current
// one.
constexpr std::array kZoomLevels{0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8, 0.9, 1.0,
                                 1.1,  1.25,    1.5, 1.75,    2.0,  2.5, 3.0, 4.0, 5.0};
// Levels closer than this are the same (a level read back from the engine).
constexpr double kSameLevel = 0.001;

// Neither helper looks at Shift, so Ctrl+Shift+R reloads just as Ctrl+R does.
bool plain(const KeyChord& press) { return !press.control && !press.alt; }
bool control_only(const KeyChord& press) { return press.control && !press.alt; }

}  // namespace

std::optional<ViewerAction> key_before_page(const KeyChord& press, bool fullscreen) {
  // Outside fullscreen Escape is not claimed and stays the page's.
  if (press.key == ViewerKey::Escape && plain(press) && fullscreen) return ViewerAction::LeaveFullscreen;
  if (press.key == ViewerKey::F11 && plain(press)) return ViewerAction::ToggleFullscreen;
  if (press.alt && !press.control && !press.shift) {
    if (press.key == ViewerKey::Left) return ViewerAction::Back;
    if (press.key == ViewerKey::Right) return ViewerAction::Forward;
  }
  return std::nullopt;
}

std::optional<ViewerAction> key_after_page(const KeyChord& press) {
  if (press.key == ViewerKey::F5 && plain(press)) return ViewerAction::Reload;
  if (!control_only(press)) return std::nullopt;
  switch (press.key) {
    case ViewerKey::R: return ViewerAction::Reload;
    case ViewerKey::Q:
    case ViewerKey::W: return ViewerAction::Close;
    case ViewerKey::Plus: return ViewerAction::ZoomIn;
    case ViewerKey::Minus: return ViewerAction::ZoomOut;
    case ViewerKey::Zero: return ViewerAction::ZoomReset;
    default: return std::nullopt;
  }
}

std::optional<ViewerAction> pointer_button_action(PointerButton button) {
  switch (button) {
    case PointerButton::Back: return ViewerAction::Back;
    case PointerButton::Forward: return ViewerAction::Forward;
    case PointerButton::Other: return std::nullopt;
  }
  return std::nullopt;
}

// From 0.85 a step goes up to 0.9 or down to 0.8. A third read back as 0.333 still counts as that
// level, so up gives 0.5, not 1/3 again. At 5.0 or 0.25 a further step returns the same end.
double zoom_step(double current, int direction) {
  if (direction > 0) {
    for (double level : kZoomLevels) {
      if (level > current + kSameLevel) return level;
    }
    return kZoomLevels.back();
  }
  for (auto level = kZoomLevels.rbegin(); level != kZoomLevels.rend(); ++level) {
    if (*level < current - kSameLevel) return *level;
  }
  return kZoomLevels.front();
}

}  // namespace lumaro::window_shell
