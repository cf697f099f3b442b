#pragma once
// Which navigations a web view lets through before the shell is asked
// (EngineHooks::admit_navigation). Header-only: the backend module links
// none of the shell. Schemes are as the engine reads them off an address,
// in lower case, and empty where an address has none.
#include <string_view>

namespace lumaro::window_shell {

// Bundle documents are for the program's own pages: the first load of a
// window created with one, and navigations from one. The engine refuses the
// bundle's files to every other document (a local scheme); this refuses the
// navigations.
inline bool may_open_bundle(std::string_view bundle_scheme, std::string_view target_scheme,
                            std::string_view target, std::string_view committed_scheme,
                            std::string_view first_address) {
  if (target_scheme.empty() || target_scheme != bundle_scheme) return true;
  if (!committed_scheme.empty()) return committed_scheme == bundle_scheme;
  return target == first_address;
}

struct ViewNavigationFacts {
  // The view is held (EngineWindowOptions::starts_held) and its last
  // committed document was parsed under the hold.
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
