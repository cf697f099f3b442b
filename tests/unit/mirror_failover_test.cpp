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

// The page's requests to its mirror: a failure starts a search after the
// grace, and an answer before it or while it looks ends it. Each course
// starts with the player's page at http://a.test/tvz10/.
TEST(MirrorFailover, AFailedRequestOfTheMirrorsStartsASearchThatItsNextAnswerEnds) {
  struct Request {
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
  const char* cdn = "http://cdn.test/live/seg.ts";
  const Course courses[] = {
      {"a dead mirror", {{playlist, true, Step::None}, {segment, false, Step::Look}, {playlist, false, Step::None}}},
      {"a refused request, then answers (a zap)",
       {{segment, false, Step::Look}, {playlist, true, Step::StopLooking}, {segment, true, Step::None},
        {segment, false, Step::Look}}},
      {"other servers say nothing of the mirror",
       {{cdn, false, Step::None}, {"https://a.test/live/seg.ts", false, Step::None},
        {"http://a.test:8080/seg.ts", false, Step::None}, {"data:text/plain,x", false, Step::None},
        {segment, false, Step::Look}, {cdn, true, Step::None}, {"http://A.test/x", true, Step::StopLooking}}},
  };
  for (const Course& course : courses) {
    MirrorFailover failover;
    failover.watch("http://a.test/tvz10/");
    ASSERT_EQ(failover.on_finished_load("http://a.test/tvz10/", false), Step::None);
    for (const Request& request : course.requests) {
      EXPECT_EQ(failover.on_resource(request.address, request.answered), request.expected)
          << course.name << ": " << request.address << (request.answered ? " answered" : " failed");
    }
  }
}

// Requests count only while the window shows the mirror's page.
TEST(MirrorFailover, RequestsCountOnlyUnderTheMirrorsOwnPage) {
  const char* segment = "http://a.test/live/seg.ts";
  MirrorFailover failover;
  failover.watch("http://a.test/tvz10/");
  EXPECT_EQ(failover.on_resource(segment, false), Step::None) << "before its page has loaded";
  ASSERT_EQ(failover.on_finished_load("http://portal.test/", false), Step::None);
  EXPECT_EQ(failover.on_resource(segment, false), Step::None) << "the window is at another server";
  ASSERT_EQ(failover.on_finished_load("http://a.test/tvz10/", true), Step::Look);
  EXPECT_EQ(failover.on_resource(segment, true), Step::None) << "our dead end shows; its page must answer";
  EXPECT_TRUE(failover.looking());
}

// What the search that the requests started finds: the mirror itself moves
// nothing and makes the next search wait; another moves the page it showed.
TEST(MirrorFailover, ASearchTheRequestsStartedMovesThePageOnlyToAnotherMirror) {
  using std::chrono::milliseconds;
  MirrorFailover failover;
  failover.watch("http://a.test/tvz10/");
  ASSERT_EQ(failover.on_finished_load("http://a.test/tvz10/play.php?ch=7", false), Step::None);
  ASSERT_EQ(failover.on_resource("http://a.test/live/seg.ts", false), Step::Look);
  EXPECT_EQ(failover.pause(), MirrorFailover::kQuietGrace);
  EXPECT_EQ(failover.on_found("http://a.test/tvz10/"), std::nullopt) << "its health check answers";
  EXPECT_FALSE(failover.looking());
  ASSERT_EQ(failover.on_resource("http://a.test/live/seg.ts", false), Step::Look);
  EXPECT_EQ(failover.pause(), milliseconds(3000)) << "found itself once";
  EXPECT_EQ(failover.on_found("http://a.test/tvz10/"), std::nullopt);
  ASSERT_EQ(failover.on_resource("http://a.test/live/seg.ts", false), Step::Look);
  EXPECT_EQ(failover.pause(), milliseconds(6000));
  EXPECT_EQ(failover.on_found("http://b.test/tvz10/"), "http://b.test/tvz10/play.php?ch=7");
  EXPECT_EQ(failover.mirror(), "http://b.test");
  EXPECT_EQ(failover.on_resource("http://b.test/live/seg.ts", false), Step::None) << "until the move's load finishes";
  ASSERT_EQ(failover.on_finished_load("http://b.test/tvz10/play.php?ch=7", false), Step::None);
  ASSERT_EQ(failover.on_resource("http://b.test/live/seg.ts", false), Step::Look);
  EXPECT_EQ(failover.pause(), MirrorFailover::kQuietGrace);

  // The page itself fails while that search looks (F5): the page is gone,
  // so a search starts at once in its place, and finding the mirror itself
  // loads it again.
  ASSERT_EQ(failover.on_finished_load("http://b.test/tvz10/play.php?ch=8", true), Step::Look);
  EXPECT_EQ(failover.pause(), milliseconds(0));
  ASSERT_EQ(failover.on_finished_load("http://b.test/tvz10/play.php?ch=8", true), Step::None);
  EXPECT_EQ(failover.on_found("http://b.test/tvz10/"), "http://b.test/tvz10/play.php?ch=8");
  ASSERT_EQ(failover.on_finished_load("http://b.test/tvz10/play.php?ch=8", true), Step::Look);
  EXPECT_EQ(failover.pause(), milliseconds(3000));
}

}  // namespace
}  // namespace lumaro::window_shell
