/*
 * Feeds made-up death times to the policies that decide what follows when a web process dies, then
 * checks the notices and the built-in page shown to the user. The clock is never read: a case adds
 * its offsets to a fixed start and passes them to a fresh policy object. An answer depends on the
 * deaths that object has already seen, so offsets must ascend and whole sequences are compared.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "enum_printers.h"
#include "window_shell/recovery.h"

namespace lumaro::window_shell {
namespace {

using std::chrono::seconds;

// The span from the oldest of the last three deaths must be under 60 s to stop: 0, 30, 59 stops,
// while 0, 30, 60 loads again. In the last case the death at 100 looks back to 50 and stops; the
// one at 200 looks back to 70 and loads.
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
    // Starting 1000 s past the clock's epoch keeps a death at offset 0 distinct from a
    // default-constructed time point.
    const auto start = WebProcessDeaths::Clock::time_point{} + seconds(1000);
    std::vector<Recovery> got;
    for (int at : c.deaths) got.push_back(deaths.on_death(start + seconds(at)));
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// Here the gap to the previous death counts, not a window over three. 400 to 60'400 is exactly 60
// s, so the row restarts with no pause; 59'999 after 0 continues it with 250 ms.
TEST(OwnPageDeaths, BacksOffAndGivesUpAfterFiveLoadsInARow) {
  using std::chrono::milliseconds;
  using Pauses = std::vector<std::optional<milliseconds>>;
  struct Case {
    const char* what;
    std::vector<int> deaths;  // milliseconds since start
    // An empty optional means no further load, whereas zero milliseconds means load immediately.
    Pauses expected;
  };
  const auto none = std::nullopt;
  const Case cases[] = {
      {"one death loads at once", {0}, {milliseconds(0)}},
      {"deaths in a row double the pause, then give up",
       {0, 100, 400, 1000, 2100, 4200, 8300},
       {milliseconds(0), milliseconds(250), milliseconds(500), milliseconds(1000), milliseconds(2000), none, none}},
      {"a death a minute after the last counts as the first",
       {0, 100, 400, 60'400, 60'500},
       {milliseconds(0), milliseconds(250), milliseconds(500), milliseconds(0), milliseconds(250)}},
      {"just under a minute still counts in the row",
       {0, 59'999},
       {milliseconds(0), milliseconds(250)}},
      {"given up, a death after a quiet minute loads again",
       {0, 1, 2, 3, 4, 5, 60'005},
       {milliseconds(0), milliseconds(250), milliseconds(500), milliseconds(1000), milliseconds(2000), none,
        milliseconds(0)}},
  };
  for (const Case& c : cases) {
    OwnPageDeaths deaths;
    const auto start = OwnPageDeaths::Clock::time_point{} + seconds(1000);
    Pauses got;
    for (int at : c.deaths) got.push_back(deaths.on_death(start + milliseconds(at)));
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// The constructor's flag picks the policy. The first own-page death has a zero pause and so comes
// back as LoadAgain, not LoadAgainAfterPause.
TEST(PageDeaths, ASitesPageStopsAndTheProgramsOwnBacksOff) {
  using std::chrono::milliseconds;
  using Step = PageDeaths::Step;
  struct Case {
    const char* what;
    bool own_pages;
    std::vector<int> deaths;  // milliseconds since start
    std::vector<std::pair<Step, int>> expected;  // and the pause
  };
  const Case cases[] = {
      {"a site's page loads again, then stops", false, {0, 100, 200},
       {{Step::LoadAgain, 0}, {Step::LoadAgain, 0}, {Step::ShowStoppedPage, 0}}},
      {"the program's own loads again after a growing pause, then gives up", true, {0, 1, 2, 3, 4, 5},
       {{Step::LoadAgain, 0},
        {Step::LoadAgainAfterPause, 250},
        {Step::LoadAgainAfterPause, 500},
        {Step::LoadAgainAfterPause, 1000},
        {Step::LoadAgainAfterPause, 2000},
        {Step::GiveUpOwnPage, 0}}},
  };
  for (const Case& c : cases) {
    PageDeaths deaths(c.own_pages);
    const auto start = PageDeaths::Clock::time_point{} + seconds(1000);
    std::vector<std::pair<Step, int>> got;
    for (int at : c.deaths) {
      const auto decision = deaths.on_death(start + milliseconds(at));
      got.emplace_back(decision.step, static_cast<int>(decision.pause.count()));
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// Only the language part decides, in either case and whatever region, encoding or modifier follows
// it. Other languages, "C" and an empty locale get English.
TEST(OwnPageStoppedNotice, SpeaksTheUsersLanguageWithOneButton) {
  const std::pair<const char*, const char*> cases[] = {
      {"pt_BR.UTF-8", "Fechar"}, {"de-AT", "Schlie\u00dfen"}, {"ES", "Cerrar"}, {"fr_CA@euro", "Fermer"},
      {"it", "Chiudi"},          {"en_GB", "Close"},           {"nl_NL", "Close"}, {"C", "Close"},
      {"", "Close"},
  };
  for (const auto& [locale, button] : cases) {
    const Notice notice = own_page_stopped_notice(locale);
    EXPECT_EQ(notice.buttons, std::vector<std::string>{button}) << locale;
    EXPECT_FALSE(notice.text.empty()) << locale;
  }
  EXPECT_NE(own_page_stopped_notice("pt").text, own_page_stopped_notice("en").text);
}

TEST(OwnPage, ItsButtonGoesToTheAddressWhateverTheAddressHolds) {
  const std::string page = stopped_page("http://site.test/tvz10/");
  EXPECT_NE(page.find(R"({"address":"http://site.test/tvz10/","host":"site.test","problem":"stopped"})"),
            std::string::npos);
  EXPECT_EQ(page.find("__NOTICE__"), std::string::npos);
  // Nothing it is given can end the script or the string it sits in.
  const std::string hostile = own_page("load", "x.test</script>", "http://x.test/\"</script><script>alert(1)//");
  EXPECT_EQ(hostile.find("</script><script>alert"), std::string::npos);
  EXPECT_EQ(hostile.find("x.test</script>"), std::string::npos);
  // The raw literal keeps these backslashes as characters, so the escapes themselves are searched
  // for in the page.
  EXPECT_NE(hostile.find(R"("address":"http://x.test/\"\u003c/script>\u003cscript>alert(1)//")"), std::string::npos);
}

// The button constants index this list and are also what a notice's callback receives, so the
// order must match in every language.
TEST(UnresponsiveNotice, NamesTheHostWithWaitAndReload) {
  const Notice english = unresponsive_notice("en_US.UTF-8", "site.test");
  EXPECT_EQ(english.text, "site.test is not responding.");
  EXPECT_EQ(english.buttons.at(kWaitButton), "Wait");
  EXPECT_EQ(english.buttons.at(kReloadButton), "Reload");
  const Notice german = unresponsive_notice("de_DE", "site.test");
  EXPECT_EQ(german.text, "site.test reagiert nicht.");
  EXPECT_EQ(german.buttons, (std::vector<std::string>{"Warten", "Neu laden"}));
  EXPECT_EQ(unresponsive_notice("pt-BR", "a.test").buttons.at(kReloadButton), "Recarregar");
}

}  // namespace
}  // namespace lumaro::window_shell
