#pragma once
// When a window of ours may take the focus. The desktop's focus-stealing
// prevention compares the time a window asks with (an X server timestamp)
// with the user's last action in the window that has the focus: a window
// presented with an older time is not raised but marked as wanting attention.
// So the first presentation asks with the launch's own time, and every later
// one with the time of the user's last input in our windows: it raises only
// when the user was with us last.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lumaro::window_shell {

// The time in a startup-notification id ("<anything>_TIME<timestamp>", as
// launchers write it), or nothing.
inline std::optional<std::uint32_t> startup_id_time(std::string_view id) {
  const auto at = id.rfind("_TIME");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view digits = id.substr(at + 5);
  std::uint32_t time = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
  if (error != std::errc() || end != digits.data() + digits.size() || time == 0) return std::nullopt;
  return time;
}

// The time to present a window with, or nothing: then it must not raise and
// only asks for attention. `launch` is the launch's time (its startup id's,
// or the program's start); `last_input`, the user's last input in any of our
// windows, 0 before the first.
inline std::optional<std::uint32_t> presentation_time(bool first, std::optional<std::uint32_t> launch,
                                                      std::uint32_t last_input) {
  if (first && launch) return launch;
  if (last_input != 0) return last_input;
  return std::nullopt;
}

}  // namespace lumaro::window_shell
