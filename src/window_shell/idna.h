#pragma once
// One domain label to ASCII after UTS 46 (non-transitional, without the STD3
// and DNS length rules): libidn2 on Linux, the system's IdnToAscii on Windows.
#include <optional>
#include <string>
#include <string_view>

namespace lumaro::window_shell {

// `label` is UTF-8; nothing when the label is not a valid domain label.
std::optional<std::string> idna_to_ascii(std::string_view label);

}  // namespace lumaro::window_shell
