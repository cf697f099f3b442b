/*
 * Pins down which key chords the viewer acts on, and at which of two moments. key_before_page is
 * asked first and gets the few keys a page must not swallow; std::nullopt there lets the key go on
 * to the page. key_after_page is asked about keys the page left alone, and in these cases it
 * answers nullopt for the chords the first one claims, so no press acts twice. zoom_step works out
 * the level that follows a zoom in or out.
 */
#include "window_shell/viewer_keys.h"

#include <gtest/gtest.h>

#include "enum_printers.h"

namespace lumaro::window_shell {
namespace {

using enum ViewerKey;
using enum ViewerAction;

// The flags after the key are control, alt and shift, in that order.
KeyChord ctrl(ViewerKey key) { return {key, true, false, false}; }
KeyChord alt(ViewerKey key) { return {key, false, true, false}; }

TEST(ViewerKeys, FullscreenKeysComeBeforeThePage) {
  EXPECT_EQ(key_before_page({Escape}, true), LeaveFullscreen);
  EXPECT_EQ(key_before_page({Escape}, false), std::nullopt) << "a windowed page keeps its Escape";
  EXPECT_EQ(key_before_page({F11}, false), ToggleFullscreen);
  EXPECT_EQ(key_before_page({F11}, true), ToggleFullscreen);
  // One modifier too many makes it another chord: Ctrl+Escape does not leave fullscreen, and
  // Alt+Left with Shift or Control does not go back.
  EXPECT_EQ(key_before_page(ctrl(Escape), true), std::nullopt);
  EXPECT_EQ(key_before_page({F5}, true), std::nullopt) << "the rest waits for the page";
  // The engine scrolls for Alt+arrow and says it took the key.
  EXPECT_EQ(key_before_page(alt(Left), false), Back);
  EXPECT_EQ(key_before_page(alt(Right), true), Forward);
  EXPECT_EQ(key_before_page({Left, false, true, true}, false), std::nullopt);
  EXPECT_EQ(key_before_page({Left, true, true, false}, false), std::nullopt);
  EXPECT_EQ(key_before_page({Left}, false), std::nullopt);
}


TEST(ViewerKeys, BrowserKeysAfterThePage) {
  struct Case {
    KeyChord press;
    std::optional<ViewerAction> action;
  };
  // Flags left out are false, so {Q, true, true} is Ctrl+Alt+Q and must not close.
  const Case cases[] = {
      {{F5}, Reload},           {ctrl(R), Reload},           {ctrl(Plus), ZoomIn},
      {{Plus, true, false, true}, ZoomIn},  // Ctrl+Shift+= on most layouts
      {ctrl(Minus), ZoomOut},   {ctrl(Zero), ZoomReset},     {alt(Left), std::nullopt},
      {alt(Right), std::nullopt}, {ctrl(Q), Close},          {ctrl(W), Close},
      {{R}, std::nullopt},      {{Left}, std::nullopt},      {ctrl(Left), std::nullopt},
      {{Q, true, true}, std::nullopt}, {alt(R), std::nullopt}, {{Left, false, true, true}, std::nullopt},
      {{Escape}, std::nullopt}, {{F11}, std::nullopt},       {ctrl(Other), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_after_page(c.press), c.action)
        << "key " << static_cast<int>(c.press.key) << " ctrl " << c.press.control << " alt "
        << c.press.alt << " shift " << c.press.shift;
  }
}

// A step goes to the neighbouring level rather than adding a tenth: 1.05 goes up to 1.1 and down
// to 1.0.
TEST(ViewerKeys, ZoomStepsAsBrowsers) {
  EXPECT_DOUBLE_EQ(zoom_step(1.0, 1), 1.1);
  EXPECT_DOUBLE_EQ(zoom_step(1.0, -1), 0.9);
  EXPECT_DOUBLE_EQ(zoom_step(1.1, -1), 1.0);
  EXPECT_DOUBLE_EQ(zoom_step(1.0004, 1), 1.1) << "a level read back with rounding";
  EXPECT_DOUBLE_EQ(zoom_step(1.05, 1), 1.1) << "from between two levels to the next";
  EXPECT_DOUBLE_EQ(zoom_step(1.05, -1), 1.0);
  EXPECT_DOUBLE_EQ(zoom_step(5.0, 1), 5.0) << "no further than 500 %";
  EXPECT_DOUBLE_EQ(zoom_step(0.25, -1), 0.25) << "no smaller than 25 %";
}

}  // namespace
}  // namespace lumaro::window_shell
