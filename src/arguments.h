#pragma once
// The command line. Lumaro reads no arguments: its mirror list and its site
// are built in. It answers `--help` and `--version` as programs do, and
// starts as usual whatever else it is given (a desktop may pass a file or
// an address).
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumaro {

inline constexpr std::string_view kUsage =
    "Usage: lumaro (no arguments: the mirror list and the site are built in)";

// The line to print before ending with status 0, for the first `--help` or
// `--version` among the arguments (the program's name left out); none
// when the program should start.
std::optional<std::string> answer_to_arguments(std::span<const std::string_view> arguments);

}  // namespace lumaro
