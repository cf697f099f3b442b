/*
 * Checks closes_window, which decides from one key press and the window's own setting whether that
 * press closes it: Escape without modifiers does, and only where the setting allows it.
 */
#include "window_shell/window_keys.h"

#include <gtest/gtest.h>

#include "enum_printers.h"

namespace lumaro::window_shell {
namespace {

TEST(WindowKeys, EscapeAloneClosesOnlyAWindowThatClosesOnIt) {
  struct Case {
    KeyChord press;
    bool closes_on_escape;
    bool closes;
  };
  // Ctrl+Q and Ctrl+W are refused here even with the setting on, though key_after_page answers
  // Close for both.
  const Case cases[] = {
      {{ViewerKey::Escape}, true, true},
      {{ViewerKey::Escape}, false, false},  // the player: its page keeps Escape
      {{ViewerKey::Escape, /*control=*/true}, true, false},
      {{ViewerKey::Escape, false, /*alt=*/true}, true, false},
      {{ViewerKey::Escape, false, false, /*shift=*/true}, true, false},
      {{ViewerKey::Q, /*control=*/true}, true, false},
      {{ViewerKey::W, /*control=*/true}, true, false},
      {{ViewerKey::Other}, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(closes_window(c.press, c.closes_on_escape), c.closes)
        << testing::PrintToString(c.press.key) << ", control " << c.press.control << ", alt " << c.press.alt
        << ", shift " << c.press.shift << ", closes on Escape " << c.closes_on_escape;
  }
}

}  // namespace
}  // namespace lumaro::window_shell
