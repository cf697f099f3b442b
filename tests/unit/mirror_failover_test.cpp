#include <gtest/gtest.h>

#include <vector>

#include "window_shell/mirror_failover.h"

namespace lumaro::window_shell {
namespace {

using Step = MirrorFailover::Step;

// When a search starts and ends, over one course of the site window's loads.
TEST(MirrorFailover, OnlyTheMirrorsOwnNetworkFailuresStartASearchAndItsAnswerEndsIt) {
  MirrorFailover failover;
  EXPECT_EQ(failover.on_finished_load("http://a.test/tvz10/", true), Step::None) << "nothing watched yet";
  failover.watch("http://A.test/tvz10/");
  EXPECT_EQ(failover.mirror(), "http://a.test");
  struct Load {
    const char* address;
    bool failed;
    Step expected;
  };
  const Load course[] = {
      {"http://a.test/tvz10/", false, Step::None},
      {"http://cdn.test/live/", true, Step::None},     // another server
      {"http://a.test:8080/tvz10/", true, Step::None}, // a port the mirror does not serve
      {"https://a.test/tvz10/", true, Step::None},     // another origin of the same host
      {"about:blank", true, Step::None},
      {"http://a.test/tvz10/?c=1", true, Step::Look},
      {"http://a.test/tvz10/", true, Step::None},      // still looking: one search
      {"http://cdn.test/", false, Step::None},
      {"http://a.test/tvz10/", false, Step::StopLooking},  // it answers again
      {"http://a.test/tvz10/", false, Step::None},
      {"http://a.test/tvz10/", true, Step::Look},
  };
  for (const Load& load : course) {
    EXPECT_EQ(failover.on_finished_load(load.address, load.failed), load.expected) << load.address;
  }
  EXPECT_TRUE(failover.looking());
}

// Discovery names the host; where the player was stays as it was.
TEST(MirrorFailover, TheFoundMirrorTakesOnlyTheHostOfWhereThePlayerWas) {
  struct Case {
    const char* failed;
    const char* found;
    std::optional<std::string> destination;
  };
  const Case cases[] = {
      {"http://a.test/tvz10/", "http://b.test/tvz10/", "http://b.test/tvz10/"},
      {"http://a.test/tvz10/live.php?ch=7#guide", "http://b.test/tvz10/", "http://b.test/tvz10/live.php?ch=7#guide"},
      {"http://user:pw@a.test/tvz10/", "http://b.test/tvz10/", "http://b.test/tvz10/"},
      {"http://a.test/tvz10/", "http://B.Test:8080/tvz10/", "http://b.test:8080/tvz10/"},
      {"http://a.test/tvz10/", "http://a.test/tvz10/", "http://a.test/tvz10/"},  // it came back
      {"http://a.test/tvz10/", "lumaro://localhost/index.html", std::nullopt},
      {"http://a.test/tvz10/", "javascript:alert(1)", std::nullopt},
      {"http://a.test/tvz10/", "b.test", std::nullopt},
      {"http://a.test/tvz10/", "", std::nullopt},
  };
  for (const Case& c : cases) {
    MirrorFailover failover;
    failover.watch("http://a.test/tvz10/");
    ASSERT_EQ(failover.on_finished_load(c.failed, true), Step::Look) << c.failed;
    EXPECT_EQ(failover.on_found(c.found), c.destination) << c.found;
    EXPECT_FALSE(failover.looking()) << "the search is over: " << c.found;
    if (c.destination) {
      // The new mirror is the one watched from now on.
      EXPECT_EQ(failover.on_finished_load(*c.destination, true), Step::Look);
    }
  }
}

TEST(MirrorFailover, NothingMovesWithoutASearch) {
  MirrorFailover failover;
  failover.watch("http://a.test/tvz10/");
  EXPECT_EQ(failover.on_found("http://b.test/tvz10/"), std::nullopt);
  ASSERT_EQ(failover.on_finished_load("http://a.test/tvz10/", true), Step::Look);
  ASSERT_EQ(failover.on_finished_load("http://a.test/tvz10/", false), Step::StopLooking);
  EXPECT_EQ(failover.on_found("http://b.test/tvz10/"), std::nullopt) << "a late find after the mirror came back";
  EXPECT_EQ(failover.mirror(), "http://a.test");
  // A new hand-off from the splash starts afresh.
  ASSERT_EQ(failover.on_finished_load("http://a.test/tvz10/", true), Step::Look);
  failover.watch("http://c.test/tvz10/");
  EXPECT_FALSE(failover.looking());
}

// A mirror whose health check answers while its site does not is asked
// again after growing pauses, not in a loop; the pause ends when the site
// answers or another mirror is found.
TEST(MirrorFailover, AMirrorFoundAgainAndFailingAgainWaitsLongerEachTime) {
  using std::chrono::milliseconds;
  MirrorFailover failover;
  failover.watch("http://a.test/tvz10/");
  std::vector<long long> pauses;
  for (int search = 0; search < 8; ++search) {
    ASSERT_EQ(failover.on_finished_load("http://a.test/tvz10/", true), Step::Look);
    pauses.push_back(failover.pause().count());
    ASSERT_EQ(failover.on_found("http://a.test/tvz10/"), "http://a.test/tvz10/");
  }
  EXPECT_EQ(pauses, (std::vector<long long>{0, 3000, 6000, 12000, 24000, 48000, 60000, 60000}));
  ASSERT_EQ(failover.on_finished_load("http://a.test/tvz10/", true), Step::Look);
  ASSERT_EQ(failover.on_found("http://b.test/tvz10/"), "http://b.test/tvz10/");
  ASSERT_EQ(failover.on_finished_load("http://b.test/tvz10/", true), Step::Look);
  EXPECT_EQ(failover.pause(), milliseconds(0)) << "another mirror was found";
  ASSERT_EQ(failover.on_found("http://b.test/tvz10/"), "http://b.test/tvz10/");
  ASSERT_EQ(failover.on_finished_load("http://b.test/tvz10/", true), Step::Look);
  EXPECT_EQ(failover.pause(), milliseconds(3000));
  ASSERT_EQ(failover.on_finished_load("http://b.test/tvz10/", false), Step::StopLooking);
  ASSERT_EQ(failover.on_finished_load("http://b.test/tvz10/", true), Step::Look);
  EXPECT_EQ(failover.pause(), milliseconds(0)) << "its site answered in between";
}

// The page's requests to its mirror, each `at` ms after the first: when a
// run of failures starts a search. Each course starts with the player's page
// at http://a.test/tvz10/.
TEST(MirrorFailover, ARunOfTheMirrorsRequestsFailingWithNoAnswerBetweenStartsASearch) {
  struct Request {
    int at;
    const char* address;
    bool answered;
    Step expected;
  };
  struct Course {
    const char* name;
    std::vector<Request> requests;
  };
  const char* segment = "http://a.test/live/ch7/seg-1041.ts";
  const char* playlist = "http://a.test/live/ch7/index.m3u8";
  const Course courses[] = {
      {"dead mirror under a player that retries",
       {{0, segment, false, Step::None}, {0, playlist, false, Step::None}, {1000, segment, false, Step::Look},
        {3000, segment, false, Step::None}}},  // one search
      {"a zapping viewer: a refused request, then answers",
       {{0, segment, false, Step::None}, {200, playlist, true, Step::None}, {900, segment, false, Step::None},
        {1900, segment, false, Step::None}, {2000, segment, true, Step::None}}},
      {"an HTTP error status is an answer",
       {{0, segment, false, Step::None}, {600, segment, true, Step::None}, {1200, segment, false, Step::None},
        {1800, segment, false, Step::None}}},
      {"requests in flight failing together are one moment",
       {{0, segment, false, Step::None}, {0, playlist, false, Step::None}, {10, segment, false, Step::None},
        {20, segment, false, Step::None}, {1000, playlist, false, Step::Look}}},
      {"failures far apart are forgotten",
       {{0, segment, false, Step::None}, {8000, segment, false, Step::None}, {16000, segment, false, Step::None},
        {17000, segment, false, Step::Look}}},
      {"other servers' failures say nothing of the mirror",
       {{0, "http://cdn.test/live/seg.ts", false, Step::None}, {1000, "https://a.test/live/seg.ts", false, Step::None},
        {2000, "http://a.test:8080/seg.ts", false, Step::None}, {3000, segment, false, Step::None},
        {4000, "http://cdn.test/live/seg.ts", false, Step::None}, {5000, segment, false, Step::None}}},
      {"the mirror answers again while it looks: the search ends",
       {{0, segment, false, Step::None}, {500, segment, false, Step::None}, {1500, segment, false, Step::Look},
        {2000, "http://cdn.test/live/seg.ts", true, Step::None}, {2500, playlist, true, Step::StopLooking},
        {3000, segment, false, Step::None}}},
  };
  for (const Course& course : courses) {
    MirrorFailover failover;
    failover.watch("http://a.test/tvz10/");
    ASSERT_EQ(failover.on_finished_load("http://a.test/tvz10/", false), Step::None);
    const auto start = MirrorFailover::Clock::now();
    for (const Request& request : course.requests) {
      EXPECT_EQ(failover.on_resource(request.address, request.answered, start + std::chrono::milliseconds(request.at)),
                request.expected)
          << course.name << ": " << request.address << " at " << request.at << " ms";
    }
  }
}

// Requests count only while the window shows the mirror's page, and a new
// page starts the count afresh.
TEST(MirrorFailover, RequestsCountOnlyUnderTheMirrorsOwnPage) {
  using std::chrono::milliseconds;
  auto clock = MirrorFailover::Clock::now();
  const char* segment = "http://a.test/live/seg.ts";
  auto fail = [&](MirrorFailover& failover) {
    clock += milliseconds(600);
    return failover.on_resource(segment, false, clock);
  };
  auto three_failures = [&](MirrorFailover& failover) {
    fail(failover);
    fail(failover);
    return fail(failover);
  };
  MirrorFailover failover;
  failover.watch("http://a.test/tvz10/");
  EXPECT_EQ(three_failures(failover), Step::None) << "before its page has loaded";
  ASSERT_EQ(failover.on_finished_load("http://portal.test/", false), Step::None);
  EXPECT_EQ(three_failures(failover), Step::None) << "the window is at another server";
  ASSERT_EQ(failover.on_finished_load("http://a.test/tvz10/", false), Step::None);
  fail(failover);
  fail(failover);
  ASSERT_EQ(failover.on_finished_load("http://a.test/tvz10/", false), Step::None);  // F5
  EXPECT_EQ(fail(failover), Step::None) << "a new page: the first of its run";
  EXPECT_EQ(fail(failover), Step::None);
  EXPECT_EQ(fail(failover), Step::Look);
}

// What the search that the requests started finds: the mirror itself moves
// nothing and makes the next search wait; another moves the page it showed.
TEST(MirrorFailover, ASearchTheRequestsStartedMovesThePageOnlyToAnotherMirror) {
  using std::chrono::milliseconds;
  auto clock = MirrorFailover::Clock::now();
  auto fail_three = [&](MirrorFailover& failover, const char* address) {
    Step last = Step::None;
    for (int i = 0; i < 3; ++i) {
      clock += milliseconds(600);
      last = failover.on_resource(address, false, clock);
    }
    return last;
  };
  MirrorFailover failover;
  failover.watch("http://a.test/tvz10/");
  ASSERT_EQ(failover.on_finished_load("http://a.test/tvz10/play.php?ch=7", false), Step::None);
  ASSERT_EQ(fail_three(failover, "http://a.test/live/seg.ts"), Step::Look);
  EXPECT_EQ(failover.pause(), milliseconds(0));
  EXPECT_EQ(failover.on_found("http://a.test/tvz10/"), std::nullopt) << "its health check answers";
  EXPECT_FALSE(failover.looking());
  ASSERT_EQ(fail_three(failover, "http://a.test/live/seg.ts"), Step::Look);
  EXPECT_EQ(failover.pause(), milliseconds(3000)) << "found itself once";
  EXPECT_EQ(failover.on_found("http://a.test/tvz10/"), std::nullopt);
  ASSERT_EQ(fail_three(failover, "http://a.test/live/seg.ts"), Step::Look);
  EXPECT_EQ(failover.pause(), milliseconds(6000));
  EXPECT_EQ(failover.on_found("http://b.test/tvz10/"), "http://b.test/tvz10/play.php?ch=7");
  EXPECT_EQ(failover.mirror(), "http://b.test");
  EXPECT_EQ(fail_three(failover, "http://b.test/live/seg.ts"), Step::None) << "until the move's load finishes";
  ASSERT_EQ(failover.on_finished_load("http://b.test/tvz10/play.php?ch=7", false), Step::None);
  ASSERT_EQ(fail_three(failover, "http://b.test/live/seg.ts"), Step::Look);
  EXPECT_EQ(failover.pause(), milliseconds(0));

  // The page itself fails while that search looks (F5): the page is gone,
  // so finding the mirror itself loads it again.
  ASSERT_EQ(failover.on_finished_load("http://b.test/tvz10/play.php?ch=8", true), Step::None);
  EXPECT_EQ(failover.on_found("http://b.test/tvz10/"), "http://b.test/tvz10/play.php?ch=8");
}

}  // namespace
}  // namespace lumaro::window_shell
