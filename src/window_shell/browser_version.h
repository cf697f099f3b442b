#pragma once
// Whether the installed WebView2 runtime is recent enough for this program.
// The environment asks for the release whose interfaces the backend
// declares; an older runtime refuses to make one, after the loader's query
// has already named it. Such a runtime is as good as none: the user gets the
// runtime notice, not a failed start. Header-only: the platform's runtime
// check and the backend both read it.
#include <array>
#include <charconv>
#include <optional>
#include <string_view>

namespace lumaro::window_shell {

// The release the backend's declarations are of (webview2/webview2.h), as
// the environment's options name it.
inline constexpr std::string_view kLeastBrowserVersion = "118.0.1988.0";

using BrowserVersion = std::array<unsigned, 4>;

// "major.minor.build.patch", then nothing or a space and a channel's name
// ("120.0.2210.61 beta"), as the loader writes it; nothing for anything else.
inline std::optional<BrowserVersion> parse_browser_version(std::string_view text) {
  text = text.substr(0, text.find(' '));
  BrowserVersion parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, parts[i]);
    if (error != std::errc() || next == text.data()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(next - text.data()));
    if (i + 1 < parts.size()) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
  }
  if (!text.empty()) return std::nullopt;
  return parts;
}

// True only for a version that can be read and is older than the least
// one; a text that cannot be read is left to the loader to judge.
inline bool older_than_least(std::string_view version) {
  const auto installed = parse_browser_version(version);
  const auto least = parse_browser_version(kLeastBrowserVersion);
  return installed && least && *installed < *least;
}

}  // namespace lumaro::window_shell
