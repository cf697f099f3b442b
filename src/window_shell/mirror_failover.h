#pragma once
// When the player's mirror stops answering, and where the player goes then.
// The site window's loads are watched; a top-level load of the player's own
// mirror (its origin: scheme, host and port) that fails on the network
// starts a search for a live mirror, which the splash page's discovery
// makes; so does a request of the page's own to the mirror (a playlist, a
// segment) failing on the network with no answer from the mirror in the
// grace that follows: a player that never reloads would otherwise show a
// frozen picture. What discovery finds decides the new host alone: the
// path, query and fragment of the failed address stay, so the site opens
// where it was.
// A value of the event-loop thread; it knows nothing of windows.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumaro::window_shell {

class MirrorFailover {
 public:
  enum class Step {
    None,
    Look,         // start looking for a live mirror
    StopLooking,  // the mirror answers again: the search goes
  };

  // The player is at `site_address` (what the splash handed over).
  void watch(std::string_view site_address);

  // A finished top-level load of the site window; `failed` when it did not
  // reach its server (a certificate refused is no sign of a dead mirror).
  // Look again while a search that the page's requests started is under
  // way: it takes that one's place, without its grace.
  Step on_finished_load(std::string_view address, bool failed);

  // A request of the site window's page finished at `address`: `answered`
  // when its server sent a response (an error status too), or it failed on
  // the network (refused, reset, timed out, unreachable; a cancelled
  // request or a refused certificate is no sign, and not reported). Counts
  // while the page is at the mirror. A failure of the mirror's starts a
  // search after kQuietGrace (pause()), and an answer from the mirror
  // before it, or while it looks, ends it: a player whose request was
  // refused once as the viewer zapped gets its next answer at once, while
  // common players give up after one or two failed requests of a dead
  // server (hls.js retries none that failed on the network).
  static constexpr std::chrono::milliseconds kQuietGrace{2000};
  Step on_resource(std::string_view address, bool answered);

  // Discovery's site address: where the site window goes now, or nothing
  // when no search is under way (or the address is not one discovery makes).
  // The mirror found becomes the player's mirror; the search is over either way.
  // A search that its requests started and that finds the mirror itself (its
  // health check answers) moves nothing: the page is still there, and the
  // pause before the next search grows.
  std::optional<std::string> on_found(std::string_view site_address);

  // How long to wait before the search that Look asks for. At once (after
  // kQuietGrace for one the page's requests started), unless the searches
  // before found the failing mirror itself (its health check answers, its
  // site does not): then 3 s, doubling to a minute, so that such a mirror is
  // not asked in a tight loop.
  static constexpr std::chrono::milliseconds kFirstPause{3000};
  static constexpr std::chrono::milliseconds kLongestPause{60000};
  std::chrono::milliseconds pause() const;

  bool looking() const { return looking_; }
  // The search under way is for a page that failed to load (not for its
  // requests, whose search may end in its grace).
  bool page_lost() const { return looking_ && page_failed_; }
  // The origin of the player's mirror, "http://host[:port]"; empty before watch().
  const std::string& mirror() const { return mirror_; }

 private:
  std::string mirror_;
  std::string failed_address_;  // where the player was when its mirror went
  std::string page_;            // the page at the mirror that the window shows; empty when elsewhere
  bool looking_ = false;
  bool page_failed_ = false;  // the search's cause: the page's own load, not its requests
  std::size_t returns_ = 0;  // searches in a row that found the failing mirror
};

}  // namespace lumaro::window_shell
