#include "window_shell/dead_end.h"

#include <array>

#include "window_shell/recovery.h"
#include "window_shell/url.h"

namespace lumaro::window_shell {

// The schemes the engine shows (or, javascript:, runs) itself. Everything else (mailto:, magnet:,
// acestream:, view-source:, file:, ...) would end on the engine's "The URL
// can't be shown": no program here takes it from a remote page.
NavigationChoice choose_navigation(std::string_view target) {
  auto parsed = parse_url(target);
  if (!parsed) return NavigationChoice::StayPut;
  constexpr std::array<std::string_view, 5> kShown{"http", "https", "blob", "data", "javascript"};
  for (std::string_view scheme : kShown) {
    if (parsed->scheme == scheme) return NavigationChoice::Go;
  }
  if (parsed->scheme == "about") {
    // about:srcdoc is a frame's own document; about:blank a dead end.
    return parsed->path == "srcdoc" ? NavigationChoice::Go : NavigationChoice::Blank;
  }
  return NavigationChoice::StayPut;
}

std::string host_of(std::string_view address) {
  auto parsed = parse_url(address);
  if (parsed && parsed->host && !parsed->host->empty()) return *parsed->host;
  return std::string(address);
}

DeadEnd dead_end_of(LoadFailure failure, std::string_view address, std::string_view player) {
  if (failure == LoadFailure::Certificate) return DeadEnd::Certificate;
  auto failed = parse_url(address);
  auto own = parse_url(player);
  const bool at_player = failed && own && failed->host && !failed->host->empty() &&
                         failed->origin() == own->origin();
  return at_player ? DeadEnd::MirrorLost : DeadEnd::LoadFailed;
}

std::string dead_end_page(DeadEnd problem, std::string_view host, std::string_view player) {
  switch (problem) {
    case DeadEnd::Blank:
      return own_page("blank", host, player);
    case DeadEnd::Certificate:
      return own_page("certificate", host, player);
    case DeadEnd::MirrorLost:
      return own_page("lost", host, player);
    case DeadEnd::LoadFailed:
      break;
  }
  return own_page("load", host, player);
}

}  // namespace lumaro::window_shell
