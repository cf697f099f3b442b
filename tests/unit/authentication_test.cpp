/*
 * Checks who may ask the user for credentials, what becomes of the prompt, and how the asking
 * server is written. Origins are compared by scheme, host and effective port; a port of 0 stands
 * for the scheme's default throughout the tables.
 */
#include "window_shell/authentication.h"

#include <gtest/gtest.h>

#include "enum_printers.h"

namespace lumaro::window_shell {
namespace {

// Port 0 and port 80 are equal under http, as 0 and 443 are under https, and the host's case does
// not count. A different scheme, host or port refuses the challenge, unless it comes from a proxy:
// cache.proxy:3128 matches nothing of the page and is still allowed.
TEST(Authentication, OnlyThePagesOwnOriginOrAProxyMayAsk) {
  struct Case {
    OriginParts page, challenge;
    bool proxy, allowed;
  };
  const Case cases[] = {
      {{"http", "site.test", 0}, {"http", "site.test", 80}, false, true},
      {{"http", "site.test", 0}, {"http", "SITE.test", 0}, false, true},
      {{"https", "site.test", 443}, {"https", "site.test", 0}, false, true},
      {{"http", "site.test", 0}, {"http", "other.test", 0}, false, false},  // a frame of another site
      {{"http", "site.test", 0}, {"https", "site.test", 0}, false, false},
      {{"http", "site.test", 0}, {"http", "site.test", 8080}, false, false},
      {{"http", "site.test", 0}, {"http", "cache.proxy", 3128}, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(may_ask_credentials(c.page, c.challenge, c.proxy), c.allowed)
        << c.challenge.scheme << "://" << c.challenge.host << ":" << c.challenge.port;
  }
}

// Who asks is settled before visibility: another site's challenge is refused whether the window is
// shown or hidden, whereas a permitted one waits for a hidden window. Without a window, the page's
// own challenge is cancelled, not refused.
TEST(Authentication, APromptIsRefusedCancelledOrAskedNowOrOnceShown) {
  const OriginParts site{"http", "site.test", 0};
  const OriginParts other{"http", "other.test", 0};
  struct Case {
    const char* what;
    OriginParts challenge;
    bool proxy, has_window, shown;
    PromptChoice expected;
  };
  const Case cases[] = {
      {"the page's own, shown", site, false, true, true, PromptChoice::AskNow},
      {"the page's own, still hidden behind the splash", site, false, true, false, PromptChoice::AskWhenShown},
      {"another site's frame, even shown", other, false, true, true, PromptChoice::Refuse},
      {"another site's frame, hidden", other, false, true, false, PromptChoice::Refuse},
      {"a proxy's, hidden", other, true, true, false, PromptChoice::AskWhenShown},
      {"no window to ask over", site, false, false, false, PromptChoice::Cancel},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prompt_choice(site, c.challenge, c.proxy, c.has_window, c.shown), c.expected) << c.what;
  }
}

// The port is left out only when it is the default of that scheme, so 80 vanishes under http but
// stays under https. An IPv6 host gets brackets, without which the port's colon would blend into
// the address.
TEST(Authentication, TheServerNamedAsTheAddressBarShowsIt) {
  struct Case {
    OriginParts server;
    const char* text;
  };
  const Case cases[] = {
      {{"http", "site.test", 0}, "site.test"},  // not "site.test:0"
      {{"http", "site.test", 80}, "site.test"},
      {{"https", "site.test", 443}, "site.test"},
      {{"http", "site.test", 8080}, "site.test:8080"},
      {{"https", "site.test", 80}, "site.test:80"},
      {{"http", "::1", 8000}, "[::1]:8000"},
  };
  for (const Case& c : cases) EXPECT_EQ(authority_text(c.server), c.text);
}

}  // namespace
}  // namespace lumaro::window_shell
