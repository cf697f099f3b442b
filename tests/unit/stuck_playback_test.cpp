#include "window_shell/stuck_playback.h"

#include <gtest/gtest.h>

#include <vector>

#include "enum_printers.h"

namespace lumaro::window_shell {
namespace {

using std::chrono::seconds;

TEST(StuckPlayback, AQuestionUnansweredForTwentySecondsIsStuck) {
  using Tick = StuckPlayback::Tick;
  struct Step {
    int at;       // seconds since start
    bool answer;  // the page answers before this tick
    Tick expected;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"each answered at once: asks again every tick",
       {{0, false, Tick::Ask}, {2, true, Tick::Ask}, {4, true, Tick::Ask}}},
      {"unanswered: waits, then stuck at twenty seconds",
       {{0, false, Tick::Ask}, {2, false, Tick::Wait}, {19, false, Tick::Wait}, {20, false, Tick::Stuck}}},
      {"a slow answer within the twenty seconds is no fault",
       {{0, false, Tick::Ask}, {18, false, Tick::Wait}, {20, true, Tick::Ask}, {40, false, Tick::Stuck}}},
      {"given up, it asks afresh",
       {{0, false, Tick::Ask}, {20, false, Tick::Stuck}, {22, false, Tick::Ask}, {24, false, Tick::Wait}}},
  };
  for (const Case& c : cases) {
    StuckPlayback watch;
    const auto start = StuckPlayback::Clock::time_point{} + seconds(1000);
    for (const Step& step : c.steps) {
      if (step.answer) watch.answered();
      EXPECT_EQ(watch.tick(start + seconds(step.at)), step.expected) << c.what << ", at " << step.at << " s";
    }
  }
}

}  // namespace
}  // namespace lumaro::window_shell
