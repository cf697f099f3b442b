/*
 * Checks the reading of four-part runtime versions and the comparison with the least accepted one,
 * 118.0.1988.0.
 */
#include "window_shell/browser_version.h"

#include <gtest/gtest.h>

namespace lumaro::window_shell {
namespace {

TEST(BrowserVersion, ReadsTheLoadersVersionTextsAndNothingElse) {
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(parse_browser_version("131.0.2903.70"), (BrowserVersion{131, 0, 2903, 70}));
  EXPECT_EQ(parse_browser_version("120.0.2210.61 beta"), (BrowserVersion{120, 0, 2210, 61}));
  for (const char* unreadable : {"", "131", "131.0.2903", "131.0.2903.70.1", "131.0.x.70", "131..2903.70",
                                 "-1.0.0.0", "131.0.2903.70beta", " 131.0.2903.70"}) {
    EXPECT_FALSE(parse_browser_version(unreadable)) << unreadable;
  }
}

TEST(BrowserVersion, OnlyAReadableOlderRuntimeIsTooOld) {
  const struct {
    const char* installed;
    bool too_old;
  } cases[] = {
      {"118.0.1988.0", false},    // the least itself
      {"118.0.1988.1", false},
      {"118.0.1987.99", true},    // by the build number, not the text
      {"117.0.2045.28", true},
      {"109.0.1518.140", true},   // the last release for Windows 7
      {"131.0.2903.70", false},
      {"1000.0.0.0", false},
      {"119.0.0.0 canary", false},
      {"", false},                // unreadable: the loader judges
      {"weird", false},
  };
  for (const auto& row : cases) EXPECT_EQ(older_than_least(row.installed), row.too_old) << row.installed;
}

}  // namespace
}  // namespace lumaro::window_shell
