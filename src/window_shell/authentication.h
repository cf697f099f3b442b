#pragma once
// Who may ask the user for a password. A page may, for its own origin: the
// top-level document, or a navigation of it to a page that wants one. A frame
// or a request from another origin may not: any site could otherwise put up a
// prompt in the player's name. A proxy's own challenge is the user's.
#include <string>
#include <string_view>

namespace lumaro::window_shell {

struct OriginParts {
  std::string_view scheme;
  std::string_view host;
  unsigned port;  // 0: the scheme's default
};

inline unsigned default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return 0;
}

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

inline bool same_origin(const OriginParts& a, const OriginParts& b) {
  const auto port = [](const OriginParts& o) { return o.port ? o.port : default_port(o.scheme); };
  return equal_ignoring_case(a.scheme, b.scheme) && equal_ignoring_case(a.host, b.host) &&
         port(a) == port(b);
}

inline bool may_ask_credentials(const OriginParts& page, const OriginParts& challenge, bool for_proxy) {
  return for_proxy || same_origin(page, challenge);
}

// When a prompt that may ask comes up: at once over a window on screen. One
// from a window that is still hidden (the player loading behind the splash,
// from a frame of its own that wants a password) waits until the window is
// shown, as a browser keeps a background tab's prompt until the tab comes
// to the front: over the splash it would ask in the name of a window the
// user has not seen, and refused, it would leave the site's frame locked
// with no way in but a reload. A request the engine drops meanwhile (the
// reload after the first load) takes its waiting prompt with it.
enum class PromptTiming { Now, WhenShown };

inline PromptTiming prompt_timing(bool window_shown) {
  return window_shown ? PromptTiming::Now : PromptTiming::WhenShown;
}

// What becomes of a password request in a window: refused (answered
// without a credential, so the frame shows the server's refusal) unless it
// may ask; cancelled where there is no window to ask over; otherwise asked
// as prompt_timing() says.
enum class PromptChoice { Refuse, Cancel, AskNow, AskWhenShown };

inline PromptChoice prompt_choice(const OriginParts& page, const OriginParts& challenge, bool for_proxy,
                                  bool has_window, bool window_shown) {
  if (!may_ask_credentials(page, challenge, for_proxy)) return PromptChoice::Refuse;
  if (!has_window) return PromptChoice::Cancel;
  return prompt_timing(window_shown) == PromptTiming::Now ? PromptChoice::AskNow : PromptChoice::AskWhenShown;
}

// The server as the address bar shows it: the host, and the port only where
// it is not the scheme's own.
inline std::string authority_text(const OriginParts& server) {
  std::string text = server.host.find(':') != std::string_view::npos
                         ? "[" + std::string(server.host) + "]"
                         : std::string(server.host);
  if (server.port != 0 && server.port != default_port(server.scheme)) {
    text += ":" + std::to_string(server.port);
  }
  return text;
}

}  // namespace lumaro::window_shell
