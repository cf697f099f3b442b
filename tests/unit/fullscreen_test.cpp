/*
 * Drives the fullscreen state by hand, with no window or engine. Requests (toggle, leave) and
 * reports (page_entered, page_left, window_changed) go in, and a returned step tells the caller
 * what to do, with nullopt for nothing. The page's and the window's fullscreen are tracked apart
 * and can end in either order, so the tests run both. The GPU checks read gpu_changed after such
 * events to see whether the wish for it has changed.
 */
#include "window_shell/fullscreen.h"

#include <gtest/gtest.h>

namespace lumaro::window_shell {
namespace {

using enum FullscreenStep;

// The page's own fullscreen, as the engine and the window manager report it.
Fullscreen page_fullscreen() {
  // The page enters first and the window follows, so the window's report asks for no further step.
  // Tests that begin here start with both in fullscreen.
  Fullscreen state;
  state.page_entered();
  EXPECT_EQ(state.window_changed(true), std::nullopt);
  return state;
}

TEST(Fullscreen, F11TakesTheWindowInAndOut) {
  Fullscreen state;
  EXPECT_EQ(state.leave(), std::nullopt) << "Escape outside fullscreen is the page's";
  EXPECT_EQ(state.toggle(), FullscreenWindow);
  EXPECT_EQ(state.window_changed(true), std::nullopt);
  EXPECT_EQ(state.toggle(), RestoreWindow);
  EXPECT_EQ(state.window_changed(false), std::nullopt);
  // The window goes in again without a toggle: the state follows the report, whoever caused it, so
  // leave has something to undo.
  state.window_changed(true);
  EXPECT_EQ(state.leave(), RestoreWindow) << "Escape leaves the window's fullscreen";
}

TEST(Fullscreen, OutOfThePagesFullscreenTheEngineGoesFirstAndAlone) {
  // Escape and F11 must act alike here: while the page is in fullscreen, both ask the page and
  // leave the window alone.
  for (bool by_escape : {true, false}) {
    Fullscreen state = page_fullscreen();
    EXPECT_EQ(by_escape ? state.leave() : state.toggle(), AskPageToLeave);
    // The engine's exit unfullscreens the window; nothing more is asked.
    state.page_left();
    EXPECT_EQ(state.window_changed(false), std::nullopt);
    EXPECT_EQ(state.page_unanswered(), std::nullopt);
    EXPECT_FALSE(state.page_fullscreen());
    EXPECT_FALSE(state.window_fullscreen());
  }
}

TEST(Fullscreen, APageThatDoesNotAnswerIsLeftBehindOnce) {
  Fullscreen state = page_fullscreen();
  EXPECT_EQ(state.leave(), AskPageToLeave);
  // The wait for the page is over, so the window is restored without it.
  EXPECT_EQ(state.page_unanswered(), RestoreWindow);
  EXPECT_EQ(state.window_changed(false), std::nullopt) << "the page was asked already";
  EXPECT_EQ(state.page_unanswered(), std::nullopt) << "the window is out already";
  state.page_left();  // the page, once its script ends
  EXPECT_EQ(state.leave(), std::nullopt);
}

TEST(Fullscreen, TheWindowManagersWayOutTakesThePageAlong) {
  Fullscreen state = page_fullscreen();
  // The window is out while the page still believes it is in, so the page is asked; the repeated
  // report must not ask it again.
  EXPECT_EQ(state.window_changed(false), AskPageToLeave);
  EXPECT_EQ(state.window_changed(false), std::nullopt);
  EXPECT_EQ(state.page_unanswered(), std::nullopt) << "the window is out already";
  state.page_left();
  EXPECT_EQ(state.toggle(), FullscreenWindow);
}

TEST(Fullscreen, AnAnswerAfterTheLimitStillEndsThePagesFullscreen) {
  Fullscreen state = page_fullscreen();
  EXPECT_EQ(state.leave(), AskPageToLeave);
  state.page_left();
  EXPECT_EQ(state.page_unanswered(), std::nullopt) << "the page answered in time after all";
  // Only the page has reported its exit. Without window_changed(false) the window still counts as
  // fullscreen, so leave restores it.
  EXPECT_EQ(state.leave(), RestoreWindow) << "the window waits for the engine's exit to reach it";
}

TEST(Fullscreen, TheGpuFromAVideosFullscreenUntilPageAndWindowAreOut) {
  Fullscreen state = page_fullscreen();
  EXPECT_FALSE(state.gpu_changed()) << "not before the page has finished entering";
  state.video_fullscreen(true);
  EXPECT_TRUE(state.gpu_changed());
  EXPECT_TRUE(state.wants_gpu());
  state.video_fullscreen(true);  // a video in a frame as well
  // gpu_changed compares with the last time it was read: the first video changed the wish, the
  // second did not.
  EXPECT_FALSE(state.gpu_changed());
  state.video_fullscreen(false);
  state.video_fullscreen(false);
  EXPECT_FALSE(state.gpu_changed()) << "the window is still fullscreen";
  state.page_left();
  state.window_changed(false);
  EXPECT_TRUE(state.gpu_changed());
  EXPECT_FALSE(state.wants_gpu());
  // One exit more than there were entries must not upset the state or bring the GPU back.
  state.video_fullscreen(false);  // a document that was never in
  EXPECT_FALSE(state.gpu_changed());
}

TEST(Fullscreen, AWindowOutBeforeThePageKeepsTheGpuUntilThePageIsOut) {
  Fullscreen state = page_fullscreen();
  state.video_fullscreen(true);
  EXPECT_TRUE(state.gpu_changed());
  EXPECT_EQ(state.leave(), AskPageToLeave);
  EXPECT_EQ(state.page_unanswered(), RestoreWindow);
  state.window_changed(false);
  EXPECT_FALSE(state.gpu_changed()) << "the page's video is still fullscreen";
  // The video never reported its own exit, so replacing the page has to clear it, or the GPU would
  // stay wanted.
  state.page_replaced();  // or the page's own exit, at last
  EXPECT_TRUE(state.gpu_changed());
}

}  // namespace
}  // namespace lumaro::window_shell
