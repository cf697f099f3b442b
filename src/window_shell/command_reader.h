#pragma once
// Reading what a page sends through the host bridge: the message, and the
// named arguments of a command.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "window_shell/outcome.h"

namespace lumaro::window_shell {

// The argument of an invocation: a JSON value, or raw bytes when the page
// passed an ArrayBuffer or a typed array.
using Payload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

struct BridgeMessage {
  std::string command;
  Payload payload;
};

// Arrays and objects nested deeper than this inside a message are refused:
// copying or writing out a JSON value recurses once per level, and a page
// could otherwise nest deep enough to overflow the stack.
inline constexpr int kMaxMessageDepth = 64;

// The bridge script sends {"cmd": name, "args": value} or
// {"cmd": name, "bytes": [0..255, ...]}; a page may post anything else too.
Outcome<BridgeMessage> read_bridge_message(std::string_view body);

// Reads `key` of the argument object as a string. An argument that is not
// an object counts as an object without the key.
Outcome<std::string> read_string_argument(const Payload& payload, std::string_view command,
                                          std::string_view key);

}  // namespace lumaro::window_shell
