/*
 * Checks that the tracker of playing documents signals a change just when playing as a whole
 * starts or stops, not for each document, and that a navigation clears it in one step.
 */
#include "window_shell/playing_videos.h"

#include <gtest/gtest.h>

namespace lumaro::window_shell {
namespace {

TEST(PlayingVideos, AwakeWhileAnyDocumentPlays) {
  PlayingVideos videos;
  EXPECT_FALSE(videos.report("top", false)) << "a pause of nothing changes nothing";
  EXPECT_TRUE(videos.report("top", true));
  EXPECT_FALSE(videos.report("top", true)) << "a second report of the same";
  EXPECT_FALSE(videos.report("frame", true)) << "a frame's video as well: still awake";
  EXPECT_FALSE(videos.report("top", false)) << "the frame still plays";
  EXPECT_TRUE(videos.any());
  EXPECT_TRUE(videos.report("frame", false)) << "the last one paused";
  EXPECT_FALSE(videos.any());
}

TEST(PlayingVideos, ANavigationEndsThePlaying) {
  PlayingVideos videos;
  EXPECT_FALSE(videos.forget_all());
  videos.report("a", true);
  videos.report("b", true);
  // One call drops both documents; its true result, like report's, says that playing as a whole
  // has ended.
  EXPECT_TRUE(videos.forget_all());
  EXPECT_FALSE(videos.any());
  EXPECT_FALSE(videos.report("a", false)) << "a late pause from the old page";
}

}  // namespace
}  // namespace lumaro::window_shell
