#pragma once
// Absolute addresses after the WHATWG URL Standard (basic URL parser, no base).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "window_shell/outcome.h"

namespace lumaro::window_shell {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialized: domain, IPv4, "[IPv6]", opaque
  std::optional<std::uint16_t> port;  // absent when default for the scheme
  std::string path;                   // serialized path (opaque or "/a/b")
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  std::string href() const;    // the URL serializer
  std::string origin() const;  // ASCII serialization of the origin; "null" when opaque
};

// On failure the error is a short description such as
// "relative URL without a base", "empty host" or "invalid port number".
Outcome<Url> parse_url(std::string_view input);

}  // namespace lumaro::window_shell
