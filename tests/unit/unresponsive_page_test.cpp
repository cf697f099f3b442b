/*
 * Plays sequences of events against the object that decides when to tell the user about a page
 * that hangs. Each event calls one of its methods, and the decision that comes back is turned into
 * a short word, so a whole sequence can be compared as a list of strings. The object remembers
 * between calls whether the page hangs and whether a notice is up, which is why the same event can
 * give different results.
 */
#include "window_shell/unresponsive_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window_shell/recovery.h"

namespace lumaro::window_shell {
namespace {

using Step = UnresponsivePage::Step;

std::string name(Step step) {
  switch (step) {
    case Step::Nothing: return "nothing";
    case Step::ShowNotice: return "notice";
    case Step::CloseNotice: return "close";
    case Step::AskLater: return "later";
  }
  // Reached only by a value outside the enumerators. With no default label, compilers can still
  // warn when a new Step is not handled above.
  return "?";
}

// Joins the flags that are set, in a fixed order, so wait_for_page with ask_later reads "wait
// later".
std::string name(const UnresponsivePage::Answer& answer) {
  std::string text;
  if (answer.reload) text += "reload ";
  if (answer.wait_for_page) text += "wait ";
  if (answer.ask_later) text += "later ";
  // Every word was added with a space behind it, and the last one is cut off here. The empty case
  // is taken first because size() - 1 would wrap around.
  return text.empty() ? "nothing" : text.substr(0, text.size() - 1);
}

// Events as the shell gets them: the engine's report, the later ask, the
// user's answer, a death; each with the window shown or not.
TEST(UnresponsivePage, AsksTheUserUntilThePageAnswersAgain) {
  struct Event {
    enum Kind { Hangs, Answers, AskAgain, Wait, Reload, Closed, Dies } kind;
    // Read only for Hangs, Answers and AskAgain; the calls for the other kinds take no visibility.
    bool visible = true;
  };
  struct Case {
    const char* what;
    std::vector<Event> events;
    // One entry per event, "nothing" included, so the list is as long as events.
    std::vector<std::string> expected;
  };
  using enum Event::Kind;
  // A later ask counts only while the hang lasts: after Hangs and Wait it brings the notice back,
  // but with Answers in between it gives "nothing". A close that arrives once the page has
  // answered or died also gives "nothing", where during a hang it gives "later".
  const Case cases[] = {
      {"a hang asks at once", {{Hangs}}, {"notice"}},
      {"a hidden window asks once shown", {{Hangs, false}, {AskAgain, false}, {AskAgain}}, {"later", "later", "notice"}},
      {"one notice at a time", {{Hangs}, {Hangs}, {AskAgain}}, {"notice", "nothing", "nothing"}},
      {"answering again takes the notice down", {{Hangs}, {Answers}, {Closed}}, {"notice", "close", "nothing"}},
      {"answering before anyone asked", {{Answers}}, {"nothing"}},
      {"wait lets it be and asks again later", {{Hangs}, {Wait}, {AskAgain}}, {"notice", "wait later", "notice"}},
      {"reload loads it afresh and asks no more", {{Hangs}, {Reload}, {AskAgain}}, {"notice", "reload", "nothing"}},
      {"a notice closed otherwise asks again later", {{Hangs}, {Closed}}, {"notice", "later"}},
      {"a page that answered meanwhile is not asked again", {{Hangs}, {Wait}, {Answers}, {AskAgain}},
       {"notice", "wait later", "nothing", "nothing"}},
      {"a death takes the notice down", {{Hangs}, {Dies}, {Closed}, {AskAgain}}, {"notice", "close", "nothing", "nothing"}},
      {"a death without a notice", {{Dies}}, {"nothing"}},
  };
  for (const Case& c : cases) {
    UnresponsivePage page;
    std::vector<std::string> got;
    for (const Event& event : c.events) {
      switch (event.kind) {
        case Hangs: got.push_back(name(page.responsiveness(false, event.visible))); break;
        case Answers: got.push_back(name(page.responsiveness(true, event.visible))); break;
        case AskAgain: got.push_back(name(page.ask_again(event.visible))); break;
        case Wait: got.push_back(name(page.answered(kWaitButton))); break;
        case Reload: got.push_back(name(page.answered(kReloadButton))); break;
        // No button was pressed, so the answer is empty. During a hang this asks again later, but
        // without the "wait" that the button adds.
        case Closed: got.push_back(name(page.answered(std::nullopt))); break;
        // The call returns a bool, true when a notice was up and has to be closed.
        case Dies: got.push_back(page.web_process_died() ? "close" : "nothing"); break;
      }
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace lumaro::window_shell
