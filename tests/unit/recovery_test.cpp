#include <gtest/gtest.h>

#include <string>

#include "window_shell/recovery.h"

namespace lumaro::window_shell {
namespace {

using std::chrono::seconds;

TEST(WebProcessDeaths, TheThirdDeathWithinAMinuteStops) {
  struct Case {
    const char* what;
    std::vector<int> deaths;  // seconds since start
    std::vector<Recovery> expected;
  };
  const auto L = Recovery::LoadAgain;
  const auto S = Recovery::Stop;
  const Case cases[] = {
      {"one death", {0}, {L}},
      {"three quick deaths", {0, 1, 2}, {L, L, S}},
      {"three deaths over more than a minute", {0, 30, 60}, {L, L, L}},
      {"just within the minute", {0, 30, 59}, {L, L, S}},
      {"a fourth soon after the stop stops again", {0, 1, 2, 10}, {L, L, S, S}},
      {"the minute is counted from the oldest of the last three", {0, 50, 70, 100, 200}, {L, L, L, S, L}},
  };
  for (const Case& c : cases) {
    WebProcessDeaths deaths;
    const auto start = WebProcessDeaths::Clock::time_point{} + seconds(1000);
    std::vector<Recovery> got;
    for (int at : c.deaths) got.push_back(deaths.on_death(start + seconds(at)));
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(StoppedPage, ItsButtonGoesToTheAddressWhateverTheAddressHolds) {
  const std::string page = stopped_page("http://site.test/tvz10/");
  EXPECT_NE(page.find("location.href = \"http://site.test/tvz10/\""), std::string::npos);
  EXPECT_EQ(page.find("__ADDRESS__"), std::string::npos);
  // An address cannot end the script or the string it sits in.
  const std::string hostile = stopped_page("http://x.test/\"</script><script>alert(1)//");
  EXPECT_EQ(hostile.find("</script><script>alert"), std::string::npos);
  EXPECT_NE(hostile.find(R"("http://x.test/\"\u003c/script>\u003cscript>alert(1)//")"), std::string::npos);
}

}  // namespace
}  // namespace lumaro::window_shell
