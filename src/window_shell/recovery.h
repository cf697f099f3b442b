#pragma once
// What a window does when the web process behind its page dies (a crash, or
// the system's memory limit): load the page again, unless it keeps dying.
#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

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

// The page shown in place of a player that keeps dying. It is never served
// by a scheme, so no page can load it; its button goes to `address`.
std::string stopped_page(std::string_view address);

}  // namespace lumaro::window_shell
