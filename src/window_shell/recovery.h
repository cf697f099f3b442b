#pragma once
// What a window does when the web process behind its page dies (a crash, or
// the system's memory limit): load the page again, unless it keeps dying.
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "window_shell/engine.h"

namespace lumaro::window_shell {

enum class Recovery {
  LoadAgain,  // the last committed address
  Stop,       // the stopped page, whose button loads it again
};

// Counts one window's web-process deaths: the third within a minute stops.
class WebProcessDeaths {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kLimit = 3;
  static constexpr Clock::duration kWindow = std::chrono::minutes(1);

  Recovery on_death(Clock::time_point now);

 private:
  std::array<Clock::time_point, kLimit> recent_{};  // a ring of the last deaths
  std::size_t count_ = 0;
};

// Counts the deaths of a window's own page (the splash) in a row: a page of
// the program's that dies at every start (a driver, a codec plugin, the
// sandbox) would otherwise be loaded again in a tight loop. The first death
// loads it again at once, each further one after twice the pause before
// (250 ms, 500 ms, ...); a death a minute or more after the one before
// counts as the first. After kRestarts loads in a row, the page is given up.
class OwnPageDeaths {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kRestarts = 5;
  static constexpr Clock::duration kQuiet = std::chrono::minutes(1);
  static constexpr std::chrono::milliseconds kFirstPause{250};

  // The pause before the page loads again; nothing once it is given up.
  std::optional<std::chrono::milliseconds> on_death(Clock::time_point now);

 private:
  std::size_t in_a_row_ = 0;
  Clock::time_point last_{};
};

// What one window does at a death of its page's web process: a page of the
// program's own (the splash) is loaded again after OwnPageDeaths' pause, or
// given up with own_page_stopped_notice(); a site's is loaded again at its
// last address, or stopped (stopped_page()) once WebProcessDeaths says so.
class PageDeaths {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Step { LoadAgain, LoadAgainAfterPause, ShowStoppedPage, GiveUpOwnPage };
  struct Decision {
    Step step;
    std::chrono::milliseconds pause{0};  // for LoadAgainAfterPause
  };

  explicit PageDeaths(bool own_pages) : own_pages_(own_pages) {}
  Decision on_death(Clock::time_point now);

 private:
  bool own_pages_;
  WebProcessDeaths deaths_;
  OwnPageDeaths own_page_deaths_;
};

// The notice shown when the splash is given up, in the language of `locale`
// (English where there is no text in it); its one button closes the window.
Notice own_page_stopped_notice(std::string_view locale);

// The notice for a page that does not answer, in the language of `locale`,
// naming `host`: "Wait" lets it be, "Reload" loads it in a new web process.
inline constexpr std::size_t kWaitButton = 0;
inline constexpr std::size_t kReloadButton = 1;
Notice unresponsive_notice(std::string_view locale, std::string_view host);

// The shell's own page, on the brand field in the user's language: the
// text for `problem` ("stopped", or a dead end of dead_end.h) naming `host`,
// and a button that goes to `address`. It is never served by a scheme, so no
// page can load it.
std::string own_page(std::string_view problem, std::string_view host, std::string_view address);

// In place of a player that keeps dying; its button loads `address` again.
std::string stopped_page(std::string_view address);

}  // namespace lumaro::window_shell
