#pragma once
// Which navigations a web view lets through before the shell is asked
// (EngineHooks::admit_navigation). Header-only: the backend module links
// none of the shell.
#include <cstddef>
#include <string_view>

namespace lumaro::window_shell {

// The scheme an address starts with (RFC 3986: a letter, then letters,
// digits, "+", "-" or ".", up to the ":"); empty where it has none.
inline std::string_view scheme_of(std::string_view address) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t end = 0;
  while (end < address.size() &&
         (letter(address[end]) ||
          (end > 0 && (digit(address[end]) || address[end] == '+' || address[end] == '-' || address[end] == '.')))) {
    ++end;
  }
  if (end == 0 || end == address.size() || address[end] != ':') return {};
  return address.substr(0, end);
}

inline bool same_scheme(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Bundle documents are for the program's own pages: the first load of a
// window created with one, and navigations from one. The engine refuses the
// bundle's files to every other document (a local scheme); this refuses the
// navigations. `committed` is the view's last committed document, empty
// before the first.
inline bool may_open_bundle(std::string_view bundle_scheme, std::string_view target, std::string_view committed,
                            std::string_view first_address) {
  const std::string_view target_scheme = scheme_of(target);
  if (target_scheme.empty() || !same_scheme(target_scheme, bundle_scheme)) return true;
  const std::string_view committed_scheme = scheme_of(committed);
  if (!committed_scheme.empty()) return same_scheme(committed_scheme, bundle_scheme);
  return target == first_address;
}

// The bundle's files go to the program's own pages alone: the view's last
// committed document, or before the first its first address, is one of the
// bundle's. WebKitGTK refuses them to every other document itself (a local
// scheme); WebView2 lets any document embed a registered scheme's files.
inline bool serves_bundle_files(std::string_view bundle_scheme, std::string_view committed,
                                std::string_view first_address) {
  return same_scheme(scheme_of(committed.empty() ? first_address : committed), bundle_scheme);
}

struct ViewNavigationFacts {
  // The navigation is one of a document parsed under the hold
  // (EngineWindowOptions::starts_held; PageLoads::held_document_navigation).
  bool held_document;
  // The shell's own page was asked for (EngineWindow::show_own_page) and
  // its load has not started yet.
  bool own_page_requested;
  bool may_open_bundle;  // as above, for the navigation's target
};

enum class ViewNavigation {
  Refuse,
  Admit,
  AskShell,  // as EngineHooks::admit_navigation answers
};

inline ViewNavigation view_navigation(const ViewNavigationFacts& facts) {
  // Without its scripts the held document opens its <noscript>, whose
  // refresh would take the view to the site's page for browsers without
  // them: the reload must find the site's own page.
  if (facts.held_document && !facts.own_page_requested) return ViewNavigation::Refuse;
  if (!facts.may_open_bundle) return ViewNavigation::Refuse;
  // The shell's own page is loaded at the address it stands in for.
  if (facts.own_page_requested) return ViewNavigation::Admit;
  return ViewNavigation::AskShell;
}

}  // namespace lumaro::window_shell
