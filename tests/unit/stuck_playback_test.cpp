/*
 * Drives the stuck-page watch with made-up times and samples, so minutes of waiting run without
 * any sleep. The first test feeds a row of samples to one watch and checks after each tick whether
 * it asks the page, waits or gives it up. The other two cover what such a sample is built from: a
 * thread's stat line parsed into a state and a CPU time, and the readings of several processes
 * merged into one.
 */
#include "window_shell/stuck_playback.h"

#include <gtest/gtest.h>

#include <vector>

#include "enum_printers.h"

namespace lumaro::window_shell {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A thread read as asleep is given up after six seconds with hardly any CPU use, and one that was
// not readable at all twenty seconds after the question. Both need the question to be still
// unanswered. The tick after Stuck yields Ask even though no answer came, so a new round begins.
TEST(StuckPlayback, TellsADeadlockFromABusyOrWaitedForPage) {
  using Tick = StuckPlayback::Tick;
  // Unknown leaves the sample without a thread reading, and the step's cpu_ms is then ignored.
  enum Thread { Unknown, Asleep, Running };
  struct Step {
    int at;         // seconds since start
    bool answered;  // no question waits for its answer
    Thread thread;
    int cpu_ms;     // the thread's CPU time so far
    Tick expected;
    // Either flag holds off Stuck however long the thread sleeps: the tables reach 60 s with a
    // dialog and 120 s with a waiting user and still expect Wait.
    bool dialog = false;
    bool waiting = false;
  };
  struct Case {
    const char* what;
    // Times rise within a case, because every tick builds on the state the earlier ones left in
    // the watch.
    std::vector<Step> steps;
  };
  // Quiet time runs from the last progress, not from the question. In the deadlock case it starts
  // at 2 s, the 10 ms gained by 6 s do not restart it, and 8 s gives Stuck. Between bursts it last
  // restarts at 12 s, so Stuck comes at 18 s. A sum that falls, from 900 to 300 ms at 6 s,
  // restarts it as well, which moves Stuck to 12 s.
  const Case cases[] = {
      {"each answered at once: asks again every tick",
       {{0, true, Running, 0, Tick::Ask}, {2, true, Asleep, 5, Tick::Ask}, {4, true, Asleep, 5, Tick::Ask}}},
      {"asleep with no CPU for six seconds, unanswered: deadlocked",
       {{0, true, Running, 100, Tick::Ask},
        {2, false, Asleep, 100, Tick::Wait},
        {4, false, Asleep, 100, Tick::Wait},
        {6, false, Asleep, 110, Tick::Wait},
        {8, false, Asleep, 110, Tick::Stuck},
        {10, false, Asleep, 110, Tick::Ask}}},
      {"computing for thirty seconds, then answering: never given up",
       {{0, true, Running, 0, Tick::Ask},
        {2, false, Running, 2000, Tick::Wait},
        {16, false, Running, 16000, Tick::Wait},
        {30, false, Running, 30000, Tick::Wait},
        {32, true, Running, 31000, Tick::Ask}}},
      {"runnable on a busy machine, little CPU: still running",
       {{0, true, Running, 0, Tick::Ask}, {10, false, Running, 40, Tick::Wait}, {30, false, Running, 80, Tick::Wait}}},
      {"asleep between bursts of work: each burst starts the quiet time again",
       {{0, true, Running, 0, Tick::Ask},
        {2, false, Asleep, 500, Tick::Wait},
        {6, false, Asleep, 900, Tick::Wait},
        {10, false, Running, 1200, Tick::Wait},
        {12, false, Asleep, 1300, Tick::Wait},
        {16, false, Asleep, 1300, Tick::Wait},
        {18, false, Asleep, 1300, Tick::Stuck}}},
      {"a web process that comes or goes changes the sum: progress",
       {{0, true, Running, 0, Tick::Ask},
        {2, false, Asleep, 900, Tick::Wait},
        {6, false, Asleep, 300, Tick::Wait},
        {10, false, Asleep, 300, Tick::Wait},
        {12, false, Asleep, 300, Tick::Stuck}}},
      {"an alert open: never given up, and its time starts when it goes",
       {{0, true, Running, 0, Tick::Ask},
        {2, false, Asleep, 10, Tick::Wait, true},
        {60, false, Asleep, 10, Tick::Wait, true},
        {62, false, Asleep, 10, Tick::Wait},
        {66, false, Asleep, 10, Tick::Wait},
        {68, false, Asleep, 10, Tick::Stuck}}},
      {"the user waits: never given up, also when asleep, until it answers",
       {{0, true, Running, 0, Tick::Ask},
        {2, false, Asleep, 10, Tick::Wait, false, true},
        {120, false, Asleep, 10, Tick::Wait, false, true},
        {122, true, Asleep, 10, Tick::Ask},
        {124, false, Asleep, 10, Tick::Wait},
        {130, false, Asleep, 10, Tick::Stuck}}},
      {"the thread cannot be read: stuck after twenty seconds unanswered",
       {{0, true, Unknown, 0, Tick::Ask},
        {2, false, Unknown, 0, Tick::Wait},
        {19, false, Unknown, 0, Tick::Wait},
        {20, false, Unknown, 0, Tick::Stuck},
        {22, false, Unknown, 0, Tick::Ask}}},
      {"a slow answer within the twenty seconds is no fault",
       {{0, true, Unknown, 0, Tick::Ask}, {18, false, Unknown, 0, Tick::Wait}, {20, true, Unknown, 0, Tick::Ask},
        {40, false, Unknown, 0, Tick::Stuck}}},
      {"read as running once, then not at all: not given up on no news",
       {{0, true, Running, 0, Tick::Ask}, {2, false, Running, 2000, Tick::Wait}, {30, false, Unknown, 0, Tick::Wait}}},
  };
  for (const Case& c : cases) {
    StuckPlayback watch;
    // The offset keeps a step at 0 s apart from the clock's epoch, which is also the value of a
    // default time_point.
    const auto start = StuckPlayback::Clock::time_point{} + seconds(1000);
    for (const Step& step : c.steps) {
      StuckPlayback::Sample sample{step.answered, std::nullopt, step.dialog, step.waiting};
      if (step.thread != Unknown) sample.thread = MainThread{step.thread == Asleep, milliseconds(step.cpu_ms)};
      EXPECT_EQ(watch.tick(start + seconds(step.at), sample), step.expected) << c.what << ", at " << step.at << " s";
    }
  }
}

TEST(StuckPlayback, ReadsAThreadsStatLine) {
  // A web process's main thread, asleep, with 150 + 37 ticks of CPU.
  const auto asleep = parse_thread_stat(
      "4242 (WebKitWebProces) S 4200 4242 4200 0 -1 4194560 9000 0 12 0 150 37 0 0 20 0 30 0 1234 0 0", 100);
  // Ends the test here if parsing failed, since the next lines dereference the optional.
  ASSERT_TRUE(asleep);
  EXPECT_TRUE(asleep->asleep);
  // User and system ticks are added and divided by the tick rate: 187 ticks at 100 per second are
  // 1870 ms.
  EXPECT_EQ(asleep->cpu, milliseconds(1870));
  // A command with spaces and parentheses of its own; running; another tick.
  const auto running = parse_thread_stat("7 (a) b (c) R 1 7 7 0 -1 0 0 0 0 0 250 250 0 0 20 0 1 0 5 0 0\n", 250);
  // The command ends at the last closing parenthesis. Ending it at the first would make "b" the
  // state instead of "R".
  ASSERT_TRUE(running);
  EXPECT_FALSE(running->asleep);
  EXPECT_EQ(running->cpu, milliseconds(2000));
  EXPECT_TRUE(parse_thread_stat("9 (x) D 1 9 9 0 -1 0 0 0 0 0 0 0 0 0", 100)->asleep) << "waiting on the disk";
  EXPECT_FALSE(parse_thread_stat("9 (x) t 1 9 9 0 -1 0 0 0 0 0 0 0 0 0", 100)->asleep) << "stopped by a debugger";
  // In turn: empty, a command left open, too few fields, a user time that is no number, and a
  // state of more than one letter. Each gives no reading instead of a partly filled one.
  for (const char* broken : {"", "9 (x", "9 (x) S 1 2 3", "9 (x) S 1 9 9 0 -1 0 0 0 0 0 x 0 0 0",
                             "9 (x) SS 1 9 9 0 -1 0 0 0 0 0 0 0 0 0"}) {
    EXPECT_FALSE(parse_thread_stat(broken, 100)) << broken;
  }
}

TEST(StuckPlayback, SeveralWebProcessesAsOne) {
  // Without a process there is no reading at all, which differs from a reading that says asleep.
  EXPECT_FALSE(all_asleep({}));
  const MainThread idle{true, milliseconds(40)};
  const MainThread deadlocked{true, milliseconds(900)};
  const MainThread computing{false, milliseconds(5000)};
  const MainThread two_asleep[] = {idle, deadlocked};
  EXPECT_TRUE(all_asleep(two_asleep)->asleep);
  // The CPU times are summed, 40 + 900 ms, so work done in either process shows up as progress.
  EXPECT_EQ(all_asleep(two_asleep)->cpu, milliseconds(940));
  const MainThread one_running[] = {idle, computing};
  EXPECT_FALSE(all_asleep(one_running)->asleep) << "the page may be the one that computes";
}

}  // namespace
}  // namespace lumaro::window_shell
