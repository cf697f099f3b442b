#pragma once
// Whether a page that plays a video is stuck for good. While a video plays,
// the window asks the page a trivial question every kAskEvery. The engine's
// media pipeline can deadlock the page's main thread as a live stream
// starts: the picture freezes, the process lives on, and waiting does not
// bring it back. The engine itself notices a stuck page only at the user's
// next input (and then asks, in its notice), which a viewer on the couch
// may not give, so the window ends that page's web process as a death.
//
// An unanswered question alone does not tell that deadlock from a site's
// own long script, a script dialog, or a page the user chose to wait for;
// the web process's main thread does. Deadlocked, it sleeps and uses no
// CPU; a page that computes keeps it running (or runnable, waiting for a
// core on a busy machine), and is never given up here: the engine's notice
// lets the user reload it. A page with a dialog open (alert(), print()) or
// that the user chose to wait for is left be until it answers again.
// Where the thread cannot be read, a question unanswered for kStuckAfter
// is taken as stuck, as no playing page is busy for so long.
#include <chrono>
#include <optional>
#include <span>
#include <string_view>

namespace lumaro::window_shell {

// A web process's main thread as the system tells at one moment.
struct MainThread {
  bool asleep;                    // waiting (S, D): neither running nor runnable
  std::chrono::milliseconds cpu;  // user and system time used so far
};

// A thread's line of /proc/PID/task/TID/stat; nothing for a line that is not
// one. `ticks_per_second` is the system's clock tick (sysconf(_SC_CLK_TCK)).
std::optional<MainThread> parse_thread_stat(std::string_view line, long ticks_per_second);

// Several web processes' main threads seen as one, where the one that holds
// the page is among them: asleep when all are, the CPU time of all. A
// process that comes or goes changes the sum, which counts as progress.
std::optional<MainThread> all_asleep(std::span<const MainThread> threads);

class StuckPlayback {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kAskEvery{2000};
  // Asleep this long, with no more CPU than kIdleCpu, while a question is
  // unanswered: deadlocked.
  static constexpr Clock::duration kAsleepFor = std::chrono::seconds(6);
  static constexpr std::chrono::milliseconds kIdleCpu{30};
  // Unanswered this long while the thread cannot be read.
  static constexpr Clock::duration kStuckAfter = std::chrono::seconds(20);

  struct Sample {
    bool answered;                     // no question waits for its answer
    std::optional<MainThread> thread;  // nothing where the system does not tell
    bool dialog_open = false;          // a script dialog of the page's is up
    bool user_waiting = false;         // the user chose to wait for the page
  };

  enum class Tick { Ask, Wait, Stuck };
  // Every kAskEvery while a video plays: ask (nothing is unanswered), wait
  // for the answer, or give the page up, after which asking starts afresh.
  Tick tick(Clock::time_point now, const Sample& sample);

 private:
  struct Quiet {
    Clock::time_point since;
    std::chrono::milliseconds cpu;
  };
  std::optional<Clock::time_point> asked_;  // when the unanswered question's time began
  std::optional<Quiet> quiet_;              // the thread asleep without progress since
  bool thread_seen_ = false;                // since the question: its thread was read
};

}  // namespace lumaro::window_shell
