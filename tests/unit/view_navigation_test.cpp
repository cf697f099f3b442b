/*
 * Checks the rules for which address a view may load and who gets the program's bundled files.
 * Reading the scheme of an address comes first, as the bundle rules turn on it. Those rules then
 * weigh the document the view has committed or, before the first commit, the address it was opened
 * with. The last test covers the final decision, which combines three yes-or-no facts into admit,
 * refuse or ask the shell.
 */
#include "window_shell/view_navigation.h"

#include <gtest/gtest.h>

#include <utility>

#include "enum_printers.h"

namespace lumaro::window_shell {
namespace {

// A scheme starts with a letter and ends at the first colon; a leading digit, a space inside or a
// missing colon gives an empty result. Capitals are kept as written, so a comparison with the
// bundle's scheme has to ignore case.
TEST(ViewNavigation, TheSchemeIsReadAsTheEngineReadsIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://site.test/", "http"},   {"LUMARO://localhost/", "LUMARO"}, {"svn+ssh://host/", "svn+ssh"},
      {"about:blank", "about"},        {"site.test", ""},                 {"", ""},
      {"1http://site.test/", ""},      {":site", ""},                     {"ht tp://site.test/", ""},
      {"http", ""},
  };
  for (const auto& [address, scheme] : cases) EXPECT_EQ(scheme_of(address), scheme) << address;
}

// Targets outside the bundle's scheme pass, also those with no scheme. A bundle target needs a
// committed bundle document. While nothing is committed, it has to be the first address itself:
// with index.html as the first address, other.html is refused.
TEST(ViewNavigation, BundleDocumentsOpenOnlyFromTheProgramsOwnPages) {
  struct Case {
    const char* what;
    const char* target;
    // Empty until the view's first commit.
    const char* committed;
    const char* first_address;
    bool allowed;
  };
  const Case cases[] = {
      {"a site's address", "http://site.test/", "http://site.test/", "http://site.test/", true},
      {"an address without a scheme", "site.test", "http://site.test/", "http://site.test/", true},
      {"the splash's first load", "lumaro://localhost/index.html", "", "lumaro://localhost/index.html", true},
      {"another bundle page before the first commit", "lumaro://localhost/other.html", "",
       "lumaro://localhost/index.html", false},
      {"from a bundle page", "lumaro://localhost/other.html", "lumaro://localhost/index.html",
       "lumaro://localhost/index.html", true},
      {"in capitals, from a bundle page", "LUMARO://localhost/other.html", "lumaro://localhost/index.html",
       "lumaro://localhost/index.html", true},
      {"from a site", "lumaro://localhost/index.html", "http://site.test/", "http://site.test/", false},
      {"in capitals, from a site", "Lumaro://localhost/index.html", "http://site.test/", "http://site.test/", false},
      {"a site's window before its commit", "lumaro://localhost/index.html", "", "http://site.test/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(may_open_bundle("lumaro", c.target, c.committed, c.first_address), c.allowed) << c.what;
  }
}

// The bundle's files, by the document that asks: a site's window that once
// showed a bundle page gets none once a site's document has committed, nor
// before its first commit when its first address is the site's.
TEST(ViewNavigation, BundleFilesGoToTheProgramsOwnPagesAlone) {
  struct Case {
    const char* what;
    const char* committed;
    const char* first_address;
    bool served;
  };
  // The first address counts only while the committed one is empty. In the last row "about" is
  // committed and has no scheme, so the bundle address the window started with does not help.
  const Case cases[] = {
      {"the splash, before its first commit", "", "lumaro://localhost/index.html", true},
      {"the splash's page", "LUMARO://localhost/index.html", "lumaro://localhost/index.html", true},
      {"a site window, before its first commit", "", "http://site.test/", false},
      {"a site's page after a bundle page", "http://site.test/", "lumaro://localhost/index.html", false},
      {"a document without a scheme", "about", "lumaro://localhost/index.html", false},
  };
  for (const Case& c : cases) {
    // No target is passed, so unlike may_open_bundle the answer is the same for every file the
    // document asks for.
    EXPECT_EQ(serves_bundle_files("lumaro", c.committed, c.first_address), c.served) << c.what;
  }
}

TEST(ViewNavigation, AHeldDocumentStaysAndTheShellsOwnPageAlwaysLoads) {
  struct Case {
    const char* what;
    // Filled by position: whether a document is held, whether the load is the shell's own page,
    // and whether the bundle rule lets the target open.
    ViewNavigationFacts facts;
    ViewNavigation expected;
  };
  // The order of the checks matters. A refusal by the bundle rule wins even over the shell's own
  // page, the shell's own page wins over a held document, and a held document refuses what
  // remains. So {true, true, true} is admitted and {false, true, false} refused, and the shell is
  // asked only when none of these decides.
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
