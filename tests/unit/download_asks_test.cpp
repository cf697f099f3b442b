/*
 * Checks when a download may put a dialog before the user. DownloadAsks holds the refused origins,
 * UserLinkClicks turns a remembered click into a download's cause, and WindowDownloads adds what
 * one window knows: the input since its last dialog and the origin that dialog was for. The window
 * receives the DownloadAsks with each call, so refusals live outside it. Order matters throughout,
 * as an offer is judged by the refusals, clicks and input that came before it.
 */
#include "window_shell/download_asks.h"

#include <gtest/gtest.h>

#include "enum_printers.h"

#include <string>
#include <vector>

namespace lumaro::window_shell {
namespace {

using enum DownloadCause;

TEST(DownloadAsks, EveryDownloadAsksUntilTheUserCancelsOne) {
  DownloadAsks asks;
  // Without a refusal the cause makes no difference, even though user_acted is false here.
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
  // After the refusal, at the same origin, Page is turned down with either value of user_acted,
  // and Unknown follows user_acted. The refusal covers one scheme, host and port, so the last
  // three rows still ask.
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
  // A second refusal must leave the first in force, not toggle it.
  asks.declined("http://site.test");  // again: the same
  EXPECT_FALSE(asks.may_ask("http://site.test", Page, false));
}

TEST(UserLinkClicks, ADownloadIsTheUsersOnlyWhereItsLinkWasClicked) {
  // All three arguments must hold; the last is the mouse button, where 0 means that no button was
  // pressed.
  EXPECT_TRUE(UserLinkClicks::is_users(true, true, 1));
  EXPECT_FALSE(UserLinkClicks::is_users(true, true, 0)) << "a script's click() has no button";
  EXPECT_FALSE(UserLinkClicks::is_users(true, false, 1));
  EXPECT_FALSE(UserLinkClicks::is_users(false, true, 1)) << "a form, a reload";

  UserLinkClicks clicks;
  clicks.clicked("http://site.test/a.zip");
  // Asking about another address must not use up the click on a.zip, which the next check still
  // finds.
  EXPECT_EQ(clicks.cause_of("http://site.test/b.zip"), Page);
  EXPECT_EQ(clicks.cause_of("http://site.test/a.zip"), UserLink);
  EXPECT_EQ(clicks.cause_of("http://site.test/a.zip"), Page) << "a click is used up by its download";
  // The loop bound is inclusive, so kKept + 1 addresses go in, numbered 0 to kKept, and one more
  // than fits pushes out the oldest. With "<" address 0 would still be kept and the check after
  // the loop would fail.
  for (int i = 0; i <= static_cast<int>(UserLinkClicks::kKept); ++i) {
    clicks.clicked("http://site.test/" + std::to_string(i));
  }
  EXPECT_EQ(clicks.cause_of("http://site.test/0"), Page) << "only the last few are kept";
  EXPECT_EQ(clicks.cause_of("http://site.test/1"), UserLink);
}

TEST(WindowDownloads, AWindowAsksOnScreenForItsSiteAndRemembersWhatWasRefused) {
  // Only Offer reads the fields after kind; their defaults let Input and Decline be written as a
  // bare {Input} or {Decline}.
  struct Step {
    enum Kind { Input, Offer, Decline } kind;
    DownloadCause cause = Page;
    bool own_pages = false;
    bool on_screen = true;
    const char* origin = "http://site.test";
    bool asks = false;  // for Offer
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  using enum Step::Kind;
  // Decline carries no origin, so the window has to recall the one it last asked for. In the
  // course with Input after a refusal, that input lets one Unknown offer ask, and the dialog uses
  // it up, so the same offer right after is turned down.
  const Case cases[] = {
      {"the program's own pages never download", {{Offer, Page, true, true, "lumaro://localhost", false}}},
      {"a window off screen cannot ask", {{Offer, UserLink, false, false, "http://site.test", false}}},
      {"a site asks until refused, then no more of its own",
       {{Offer, Page, false, true, "http://site.test", true},
        {Decline},
        {Offer, Page, false, true, "http://site.test", false},
        {Offer, Page, false, true, "http://other.test", true}}},
      {"the refusal is of the origin the dialog was for",
       {{Offer, Page, false, true, "http://other.test", true},
        {Decline},
        {Offer, Page, false, true, "http://site.test", true},
        {Offer, Page, false, true, "http://other.test", false}}},
      {"after a refusal, the user's input since counts where the engine does not tell",
       {{Offer, Unknown, false, true, "http://site.test", true},
        {Decline},
        {Offer, Unknown, false, true, "http://site.test", false},
        {Input},
        {Offer, Unknown, false, true, "http://site.test", true},
        {Offer, Unknown, false, true, "http://site.test", false}}},
      {"input before a dialog is used up by it",
       {{Input}, {Offer, Unknown, false, true, "http://site.test", true}, {Decline},
        {Offer, Unknown, false, true, "http://site.test", false}}},
  };
  for (const Case& c : cases) {
    // Fresh objects for each case, so that a refusal or input from one course cannot decide the
    // next.
    DownloadAsks asks;
    WindowDownloads window;
    int index = 0;
    for (const Step& step : c.steps) {
      ++index;
      switch (step.kind) {
        case Input: window.user_input(); break;
        case Decline: window.declined(asks); break;
        case Offer:
          // The braces fill the offer by position. The two flags stand side by side, so swapping
          // them would still compile.
          EXPECT_EQ(window.may_ask(asks, {step.own_pages, step.on_screen, step.origin, step.cause}), step.asks)
              << c.what << ", step " << index;
          break;
      }
    }
  }
}

}  // namespace
}  // namespace lumaro::window_shell
