#include "window_shell/view_navigation.h"

#include <gtest/gtest.h>

#include "enum_printers.h"

namespace lumaro::window_shell {
namespace {

TEST(ViewNavigation, BundleDocumentsOpenOnlyFromTheProgramsOwnPages) {
  struct Case {
    const char* what;
    const char* target_scheme;
    const char* target;
    const char* committed_scheme;
    const char* first_address;
    bool allowed;
  };
  const Case cases[] = {
      {"a site's address", "http", "http://site.test/", "http", "http://site.test/", true},
      {"an address without a scheme", "", "site.test", "http", "http://site.test/", true},
      {"the splash's first load", "lumaro", "lumaro://localhost/index.html", "", "lumaro://localhost/index.html", true},
      {"another bundle page before the first commit", "lumaro", "lumaro://localhost/other.html", "",
       "lumaro://localhost/index.html", false},
      {"from a bundle page", "lumaro", "lumaro://localhost/other.html", "lumaro", "lumaro://localhost/index.html", true},
      {"from a site", "lumaro", "lumaro://localhost/index.html", "http", "http://site.test/", false},
      {"a site's window before its commit", "lumaro", "lumaro://localhost/index.html", "", "http://site.test/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(may_open_bundle("lumaro", c.target_scheme, c.target, c.committed_scheme, c.first_address), c.allowed)
        << c.what;
  }
}

TEST(ViewNavigation, AHeldDocumentStaysAndTheShellsOwnPageAlwaysLoads) {
  struct Case {
    const char* what;
    ViewNavigationFacts facts;
    ViewNavigation expected;
  };
  const Case cases[] = {
      {"the shell decides the rest", {false, false, true}, ViewNavigation::AskShell},
      {"the held document's <noscript> refresh", {true, false, true}, ViewNavigation::Refuse},
      {"the shell's own page over a held document", {true, true, true}, ViewNavigation::Admit},
      {"the shell's own page", {false, true, true}, ViewNavigation::Admit},
      {"a bundle document the page may not open", {false, false, false}, ViewNavigation::Refuse},
      {"not even for the shell's own page", {false, true, false}, ViewNavigation::Refuse},
  };
  for (const Case& c : cases) EXPECT_EQ(view_navigation(c.facts), c.expected) << c.what;
}

}  // namespace
}  // namespace lumaro::window_shell
