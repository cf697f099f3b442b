#include "window_shell/download_asks.h"

#include <gtest/gtest.h>

namespace lumaro::window_shell {
namespace {

using enum DownloadCause;

TEST(DownloadAsks, EveryDownloadAsksUntilTheUserCancelsOne) {
  DownloadAsks asks;
  for (DownloadCause cause : {Page, UserLink, Unknown}) {
    EXPECT_TRUE(asks.may_ask("http://site.test", cause, false)) << static_cast<int>(cause);
  }
}

TEST(DownloadAsks, AfterACancelOnlyTheUsersLinkAsks) {
  DownloadAsks asks;
  asks.declined("http://site.test");
  struct Case {
    const char* origin;
    DownloadCause cause;
    bool user_acted;
    bool asks;
  };
  const Case cases[] = {
      {"http://site.test", Page, false, false},
      {"http://site.test", Page, true, false},  // a click anywhere in the page is no request for a file
      {"http://site.test", UserLink, false, true},
      {"http://site.test", Unknown, false, false},
      {"http://site.test", Unknown, true, true},  // the engine cannot tell: the user's input counts
      {"http://site.test:8080", Page, false, true},  // another origin
      {"https://site.test", Page, false, true},
      {"http://other.test", Page, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asks.may_ask(c.origin, c.cause, c.user_acted), c.asks)
        << c.origin << " cause " << static_cast<int>(c.cause) << " acted " << c.user_acted;
  }
  asks.declined("http://site.test");  // again: the same
  EXPECT_FALSE(asks.may_ask("http://site.test", Page, false));
}

}  // namespace
}  // namespace lumaro::window_shell
