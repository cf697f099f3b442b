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

}  // namespace
}  // namespace lumaro::window_shell
