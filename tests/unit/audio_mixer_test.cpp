#include "window_shell/audio_mixer.h"

#include <gtest/gtest.h>

namespace lumaro::window_shell {
namespace {

// The engine's audio mixer up to 2.52; from 2.54 it aborts the web process at
// a page's second media element.
TEST(AudioMixer, OnlyEnginesBefore254MixMediaAudioApart) {
  EXPECT_TRUE(mixes_media_audio_apart(2, 50));
  EXPECT_TRUE(mixes_media_audio_apart(2, 52));
  EXPECT_TRUE(mixes_media_audio_apart(2, 53));
  EXPECT_FALSE(mixes_media_audio_apart(2, 54));
  EXPECT_FALSE(mixes_media_audio_apart(2, 56));
  EXPECT_FALSE(mixes_media_audio_apart(3, 0));
}

}  // namespace
}  // namespace lumaro::window_shell
