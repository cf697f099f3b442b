#pragma once
// Whether a page that plays a video still answers. While a video plays, the
// window asks the page a trivial question every kAskEvery; a question left
// unanswered for kStuckAfter means the page is stuck, and the window treats
// it as a death of its web process. The engine's media pipeline can
// deadlock the page's main thread as a live stream starts: the picture
// freezes, the process lives on, and waiting does not bring it back. The
// engine itself notices a stuck page only at the user's next input (and
// then asks, in its notice), which a viewer on the couch may not give. No
// playing page is busy for so long; the margin is for a machine so loaded
// that the page's thread waits seconds for a core.
#include <chrono>
#include <optional>

namespace lumaro::window_shell {

class StuckPlayback {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kAskEvery{2000};
  static constexpr Clock::duration kStuckAfter = std::chrono::seconds(20);

  enum class Tick { Ask, Wait, Stuck };
  // Every kAskEvery while a video plays: ask (nothing is unanswered), wait
  // for the answer, or give the page up, after which asking starts afresh.
  Tick tick(Clock::time_point now);
  // The answer came, or the question went with its page (a new page, a
  // death, the video stopped).
  void answered() { asked_.reset(); }

 private:
  std::optional<Clock::time_point> asked_;
};

}  // namespace lumaro::window_shell
