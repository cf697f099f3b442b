/*
 * Turns the text a page posts into a command name with a payload, then lets a command pull string
 * arguments out of that payload. Malformed input comes back as a failed Outcome with a message.
 * The payload's variant links the two steps: JSON from "args" can be searched by key, bytes
 * cannot.
 */
#include "window_shell/command_reader.h"

namespace lumaro::window_shell {

using nlohmann::json;

Outcome<BridgeMessage> read_bridge_message(std::string_view body) {
  // The message itself is level 0; anything deeper than the limit is dropped
  // as it is read, so a deep value is never built.
  bool too_deep = false;
  const json::parser_callback_t depth_limit = [&too_deep](int depth, json::parse_event_t event,
                                                          json&) {
    const bool opens = event == json::parse_event_t::object_start ||
                       event == json::parse_event_t::array_start;
    // Only containers count, so a number inside level 64 still passes, while an array opening at
    // depth 65 sets the flag. Once set it stays set, and each later event answers false too.
    if (opens && depth > kMaxMessageDepth) too_deep = true;
    return !too_deep;
  };
  json message = json::parse(body, depth_limit, /*allow_exceptions=*/false);
  // Tested before the object check, because a discarded message would otherwise get the general
  // text.
  if (too_deep) return Outcome<BridgeMessage>::failure("invalid IPC message: nested too deeply");
  if (!message.is_object()) return Outcome<BridgeMessage>::failure("invalid IPC message");
  auto command = message.find("cmd");
  if (command == message.end() || !command->is_string()) {
    return Outcome<BridgeMessage>::failure("invalid IPC message: no command name");
  }
  // With neither "bytes" nor "args" the payload stays an empty object; with both, "bytes" wins.
  BridgeMessage read{command->get<std::string>(), json::object()};
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    std::vector<std::uint8_t> data;
    if (!bytes->is_array()) return Outcome<BridgeMessage>::failure("invalid IPC message: bad bytes");
    data.reserve(bytes->size());
    for (const json& byte : *bytes) {
      // The range is checked at 64 bits, before narrowing: 256 is refused instead of wrapping to
      // 0. Also refused are -1 and 1.5.
      if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) {
        return Outcome<BridgeMessage>::failure("invalid IPC message: bad bytes");
      }
      data.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
    }
    read.payload = std::move(data);
  } else if (auto args = message.find("args"); args != message.end()) {
    read.payload = std::move(*args);
  }
  return read;
}

Outcome<std::string> read_string_argument(const Payload& payload, std::string_view command,
                                          std::string_view key) {
  const std::string prefix =
      "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
  const auto* value = std::get_if<json>(&payload);
  if (!value) {
    return Outcome<std::string>::failure(prefix + "command " + std::string(command) +
                                         " expected a value for key " + std::string(key) +
                                         " but the IPC call used a bytes payload");
  }
  auto member = value->is_object() ? value->find(key) : value->end();
  if (!value->is_object() || member == value->end()) {
    return Outcome<std::string>::failure(prefix + "command " + std::string(command) +
                                         " missing required key " + std::string(key));
  }
  try {
    // Nothing is converted: a number such as 5 throws type_error, whose text follows the prefix.
    return member->get<std::string>();
  } catch (const json::type_error& error) {
    return Outcome<std::string>::failure(prefix + error.what());
  }
}

}  // namespace lumaro::window_shell
