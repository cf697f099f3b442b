/*
 * Feeds plain strings to the functions that decide where a navigation may go and what the shell's
 * own problem page says. choose_navigation sorts a target address, host_of extracts the name to
 * show, dead_end_page writes that name into the page, and dead_end_of picks the problem by
 * comparing the failed address with the player's. The calls need no window or engine, and the
 * tests share no state.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "enum_printers.h"
#include "window_shell/dead_end.h"

namespace lumaro::window_shell {
namespace {

TEST(DeadEnd, SchemesThatNothingHereHandlesStayPutAndAnEmptyPageIsADeadEnd) {
  const auto Go = NavigationChoice::Go;
  const auto Stay = NavigationChoice::StayPut;
  const auto Blank = NavigationChoice::Blank;
  // Case does not matter, and about: addresses are not one group: about:srcdoc goes ahead while
  // about:newtab counts as blank.
  const std::pair<const char*, NavigationChoice> cases[] = {
      {"http://site.test/tvz10/", Go},
      {"HTTPS://Site.Test/", Go},
      {"blob:http://site.test/0b7e-11", Go},
      {"data:text/html,hi", Go},
      {"about:srcdoc", Go},
      {"about:blank", Blank},
      {"ABOUT:BLANK", Blank},
      {"about:blank#x", Blank},
      {"about:newtab", Blank},
      {"mailto:someone@site.test", Stay},
      {"magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a", Stay},
      {"acestream://94c2fd8fb9bc8f2fc71a2cbe9d4b866f227a0209", Stay},
      {"view-source:http://site.test/", Stay},
      {"file:///etc/passwd", Stay},
      {"javascript:void(0)", Go},
      {"tel:+15551234", Stay},
      {"", Stay},
      {"not an address", Stay},
  };
  for (const auto& [target, expected] : cases) {
    EXPECT_EQ(choose_navigation(target), expected) << target;
  }
}

TEST(DeadEnd, ThePageNamesTheHostAsTheAddressBarWouldAndGoesBackToThePlayer) {
  // The host comes back in lower case without its port. A punycode name stays encoded, an IPv6
  // address keeps its brackets, and an address without a host comes back whole.
  EXPECT_EQ(host_of("https://Site.Test:8443/a?b"), "site.test");
  EXPECT_EQ(host_of("http://xn--bcher-kva.test/"), "xn--bcher-kva.test");
  EXPECT_EQ(host_of("http://[::1]/"), "[::1]");
  EXPECT_EQ(host_of("about:blank"), "about:blank");
  const std::pair<DeadEnd, const char*> problems[] = {
      {DeadEnd::Blank, "blank"}, {DeadEnd::Certificate, "certificate"}, {DeadEnd::LoadFailed, "load"},
      {DeadEnd::MirrorLost, "lost"}};
  for (const auto& [problem, name] : problems) {
    const std::string page = dead_end_page(problem, "bad.test", "http://site.test/tvz10/");
    // The search is for exact text, so the key order address, host, problem and the lack of spaces
    // are part of what is checked.
    EXPECT_NE(page.find(std::string(R"({"address":"http://site.test/tvz10/","host":"bad.test","problem":")") +
                        name + "\"}"),
              std::string::npos)
        << name;
  }
}

// A failed load of the player's own origin is its mirror gone; anything
// else is a page the site went to.
TEST(DeadEnd, AFailedLoadAtThePlayersOriginIsItsMirrorLost) {
  const char* player = "http://site.test/tvz10/";
  // An origin is scheme, host and port: ":80" equals no port under http, and path, query and
  // fragment are ignored, while port 8080, https or a subdomain makes another origin. A
  // certificate failure stays Certificate even at the player's own address.
  const std::tuple<const char*, LoadFailure, DeadEnd> cases[] = {
      {"http://site.test/tvz10/", LoadFailure::Network, DeadEnd::MirrorLost},
      {"HTTP://SITE.TEST:80/other?x#y", LoadFailure::Network, DeadEnd::MirrorLost},
      {"http://site.test:8080/tvz10/", LoadFailure::Network, DeadEnd::LoadFailed},
      {"https://site.test/tvz10/", LoadFailure::Network, DeadEnd::LoadFailed},
      {"http://cdn.site.test/tvz10/", LoadFailure::Network, DeadEnd::LoadFailed},
      {"http://site.test/tvz10/", LoadFailure::Certificate, DeadEnd::Certificate},
      {"", LoadFailure::Network, DeadEnd::LoadFailed},
  };
  for (const auto& [address, failure, expected] : cases) {
    EXPECT_EQ(dead_end_of(failure, address, player), expected) << address;
  }
  // Two empty addresses are equal as text but must not count as one origin, or a shell without a
  // player would report a lost mirror.
  EXPECT_EQ(dead_end_of(LoadFailure::Network, "", ""), DeadEnd::LoadFailed);
}

}  // namespace
}  // namespace lumaro::window_shell
