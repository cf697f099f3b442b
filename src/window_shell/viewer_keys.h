#pragma once
// The keys a viewer presses in the player window, as browsers answer them:
// what each does, and whether the window takes it before the page sees it
// (fullscreen's way out, which a busy page must not hold back) or only when
// the page has left it alone.
#include <optional>

namespace lumaro::window_shell {

enum class ViewerKey {
  Escape, F5, F11, R, Q, W, Plus, Minus, Zero, Left, Right, Other
};

struct KeyChord {
  ViewerKey key;
  bool control = false;
  bool alt = false;
  bool shift = false;
};

enum class ViewerAction {
  LeaveFullscreen, ToggleFullscreen, Reload, ZoomIn, ZoomOut, ZoomReset, Back, Forward, Close
};

// Before the page: Escape in fullscreen and F11, whatever the page does,
// and Alt+Left and Alt+Right, which the engine would otherwise take as the
// arrow keys' scrolling and never hand back.
std::optional<ViewerAction> key_before_page(const KeyChord& press, bool fullscreen);
// After the page, for a key it did not handle itself.
std::optional<ViewerAction> key_after_page(const KeyChord& press);

// The pointer's side buttons, as browsers answer them (X numbers them 8
// and 9; Windows calls them XBUTTON1 and XBUTTON2).
enum class PointerButton { Back, Forward, Other };
std::optional<ViewerAction> pointer_button_action(PointerButton button);

// The page zoom one step in or out from `current` (1.0 is the page at the
// desktop's text scale), on the steps browsers use, 25 % to 500 %.
double zoom_step(double current, int direction);

}  // namespace lumaro::window_shell
