/*
 * Feeds a ViewerDelegate the events of an engine, a window and a user, and compares the calls it
 * makes on its backend, in order, with lines of text. Each test builds a Viewer, whose backend
 * writes requests into done; take() hands these over and clears them, so a check sees only what
 * came since the last one. No timer runs by itself: a test calls on_timer and can pass the moment,
 * so a minute of waiting takes no time. The tests also report window changes themselves, unless
 * reports_window makes the backend do it.
 */
#include "window_shell/viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumaro::window_shell {
namespace {

using namespace std::chrono_literals;
using enum ViewerKey;

// Records what the delegate asks, one line each; timers fire when a test says.
class RecordingBackend final : public ViewerBackend {
 public:
  std::vector<std::string> done;
  // Kept apart from done, so that log lines do not disturb the compared order of calls. take()
  // leaves it alone, and it grows for the whole test.
  std::vector<std::string> logged;
  double zoom = 1.0;
  // What the watch is told about the web processes; a test sets it before the tick that should see
  // it.
  WebProcessThreads threads;
  bool watch_running = false;
  bool answer_running = false;
  // Set: the window's state is reported back at once, from inside the
  // call, as a backend whose window changes as it is told does.
  ViewerDelegate* reports_window = nullptr;

  std::vector<std::string> take() { return std::exchange(done, {}); }

  // The line is noted before the report, so whatever the delegate asks for from inside the report
  // comes after it in done.
  void set_window_fullscreen(bool fullscreen) override {
    note(fullscreen ? "fullscreen" : "unfullscreen");
    if (reports_window) reports_window->window_fullscreen_changed(fullscreen);
  }
  void ask_page_to_leave_fullscreen() override { note("ask page to leave"); }
  void set_gpu_compositing(bool gpu) override { note(gpu ? "gpu" : "software"); }
  void reload() override { note("reload"); }
  double zoom_level() const override { return zoom; }
  // The level is kept because the next step starts from zoom_level(): two steps down give 90 and
  // then 80. The cast cuts off decimals, so half a percent is added first to round a level just
  // under a whole percent to that percent.
  void set_zoom_level(double level) override {
    zoom = level;
    note("zoom " + std::to_string(static_cast<int>(level * 100 + 0.5)));
  }
  void go_back() override { note("back"); }
  void go_forward() override { note("forward"); }
  void close_window() override { note("close"); }
  void keep_screen_awake(bool awake) override { note(awake ? "awake" : "may sleep"); }
  void start_timer(ViewerTimer which, std::chrono::milliseconds every) override {
    running(which) = true;
    note(std::string(which == ViewerTimer::Watch ? "watch" : "answer") + " every " +
         std::to_string(every.count()) + " ms");
  }
  // Only a timer that was running leaves a line, so a needless stop does not show up in done.
  // start_timer notes each call, even for a timer already running.
  void stop_timer(ViewerTimer which) override {
    if (std::exchange(running(which), false)) note(which == ViewerTimer::Watch ? "watch stops" : "answer stops");
  }
  void ask_page() override { note("ask"); }
  void forget_question() override { note("forget question"); }
  WebProcessThreads web_process_threads() override { return threads; }
  void end_stuck_page() override { note("end page"); }
  void log(const std::string& line) override { logged.push_back(line); }

 private:
  // Returns a reference, so that starting and stopping can both write the flag.
  bool& running(ViewerTimer which) { return which == ViewerTimer::Watch ? watch_running : answer_running; }
  void note(std::string what) { done.push_back(std::move(what)); }
};

using Lines = std::vector<std::string>;

// The backend must be declared before the delegate: members are built in this order, and the
// delegate is handed the backend in its constructor. The delegate is also destroyed first, while
// its backend still exists.
struct Viewer {
  RecordingBackend backend;
  ViewerDelegate delegate;
  explicit Viewer(bool software_view = false) : delegate(backend, software_view) {}
  explicit Viewer(ViewerEngine engine) : delegate(backend, engine) {}
};

// WebView2's: the host moves the window for the page, at once, and neither
// the web process's main thread nor the page's dialogs can be read.
constexpr ViewerEngine kHostMovesWindow{false, false, false};

// The delegate's return value says whether the key was taken, and done says what came of it. F11
// depends on who is fullscreen: in a plain window it asks for fullscreen, but in the page's
// fullscreen it asks the page to leave, as Escape does.
TEST(ViewerDelegate, KeysAndButtonsDoWhatBrowsersDo) {
  struct Case {
    const char* what;
    bool page_fullscreen;
    bool before_page;  // else: a key the page left alone
    KeyChord press;
    bool taken;
    Lines done;
  };
  const Case cases[] = {
      {"F11 windowed", false, true, {F11}, true, {"fullscreen"}},
      {"Escape windowed stays the page's", false, true, {Escape}, false, {}},
      {"Escape in the page's fullscreen asks it to leave", true, true, {Escape}, true,
       {"ask page to leave", "answer every 1500 ms"}},
      {"F11 in the page's fullscreen asks it to leave", true, true, {F11}, true,
       {"ask page to leave", "answer every 1500 ms"}},
      {"Alt+Left before the page", false, true, {Left, false, true}, true, {"back"}},
      {"Alt+Right before the page", false, true, {Right, false, true}, true, {"forward"}},
      {"F5 waits for the page", false, true, {F5}, false, {}},
      {"F5", false, false, {F5}, true, {"reload"}},
      {"Ctrl+R", false, false, {R, true}, true, {"reload"}},
      {"Ctrl+Plus", false, false, {Plus, true}, true, {"zoom 110"}},
      {"Ctrl+Minus", false, false, {Minus, true}, true, {"zoom 90"}},
      {"Ctrl+0", false, false, {Zero, true}, true, {"zoom 100"}},
      {"Ctrl+W", false, false, {W, true}, true, {"close"}},
      {"a plain letter", false, false, {R}, false, {}},
  };
  for (const Case& c : cases) {
    // A new viewer for each row, so the zoom rows all start from 1.0 and no fullscreen carries
    // over.
    Viewer viewer;
    // Plays an engine that moves the window itself: the page enters, then the window reports its
    // new state. Neither call may ask the backend for anything, or the extra line would show up in
    // the row's result.
    if (c.page_fullscreen) {
      viewer.delegate.page_entered_fullscreen();
      viewer.delegate.window_fullscreen_changed(true);
    }
    const bool taken = c.before_page ? viewer.delegate.key_before_page(c.press)
                                     : viewer.delegate.key_after_page(c.press);
    EXPECT_EQ(taken, c.taken) << c.what;
    EXPECT_EQ(viewer.backend.take(), c.done) << c.what;
  }
  Viewer viewer;
  EXPECT_TRUE(viewer.delegate.pointer_button(PointerButton::Back));
  EXPECT_TRUE(viewer.delegate.pointer_button(PointerButton::Forward));
  EXPECT_FALSE(viewer.delegate.pointer_button(PointerButton::Other));
  EXPECT_EQ(viewer.backend.take(), (Lines{"back", "forward"}));
}

TEST(ViewerDelegate, CtrlWheelZoomsOneStepANotch) {
  struct Case {
    const char* what;
    bool control;
    std::vector<double> notches;
    bool taken;
    Lines done;
  };
  const Case cases[] = {
      {"a wheel without Control scrolls the page", false, {-1, 1}, false, {}},
      {"up zooms in", true, {-1}, true, {"zoom 110"}},
      {"down zooms out", true, {1, 1}, true, {"zoom 90", "zoom 80"}},
      {"a touchpad's small deltas add up to one step", true, {-0.4, -0.4, -0.4}, true, {"zoom 110"}},
      {"deltas that cancel out do nothing", true, {0.6, -0.6, 0.6}, true, {}},
  };
  for (const Case& c : cases) {
    Viewer viewer;
    bool taken = false;
    // Only the last answer is kept. With Control held it is true even when no step came of it, as
    // the row that cancels out shows.
    for (double notches : c.notches) taken = viewer.delegate.scroll(c.control, notches);
    EXPECT_EQ(taken, c.taken) << c.what;
    EXPECT_EQ(viewer.backend.take(), c.done) << c.what;
  }
}

// Escape only asks the page to leave and starts the answer timer. If that timer fires first, the
// delegate takes the window out itself; if the page leaves first, the timer is stopped and the
// engine is left to move the window.
TEST(ViewerDelegate, APageThatDoesNotLeaveItsFullscreenIsLeftBehind) {
  Viewer viewer;
  viewer.delegate.page_entered_fullscreen();
  viewer.delegate.window_fullscreen_changed(true);
  EXPECT_TRUE(viewer.delegate.key_before_page({Escape}));
  EXPECT_EQ(viewer.backend.take(), (Lines{"ask page to leave", "answer every 1500 ms"}));
  viewer.delegate.on_timer(ViewerTimer::PageAnswer);
  EXPECT_EQ(viewer.backend.take(), (Lines{"answer stops", "unfullscreen"}));
  viewer.delegate.window_fullscreen_changed(false);
  EXPECT_EQ(viewer.backend.take(), Lines{}) << "the page was asked already";

  // A page that answers in time stops the timer; the engine brings the window out.
  Viewer answering;
  answering.delegate.page_entered_fullscreen();
  answering.delegate.window_fullscreen_changed(true);
  answering.delegate.key_before_page({Escape});
  answering.backend.take();
  answering.delegate.page_left_fullscreen();
  EXPECT_EQ(answering.backend.take(), (Lines{"answer stops"}));
  // A tick can still arrive after stop_timer. It must not ask for the window to leave fullscreen a
  // second time.
  answering.delegate.on_timer(ViewerTimer::PageAnswer);  // one already queued
  answering.delegate.window_fullscreen_changed(false);
  EXPECT_EQ(answering.backend.take(), Lines{});
}

TEST(ViewerDelegate, WhereTheEngineLeavesItTheWindowFollowsThePage) {
  // These names hide the keys of the same name inside this test, which is why the switch below
  // spells out ViewerKey::F11 and ViewerKey::Escape.
  enum Event { PageEnters, PageLeaves, PageLost, F11, Escape, Unanswered };
  struct Case {
    const char* what;
    std::vector<Event> events;
    Lines done;
    bool fullscreen_after = false;
  };
  const Case cases[] = {
      {"in and out with the page", {PageEnters, PageLeaves}, {"fullscreen", "unfullscreen"}},
      {"Escape asks the page, and the window follows it out",
       {PageEnters, Escape, PageLeaves},
       {"fullscreen", "ask page to leave", "answer every 1500 ms", "answer stops", "unfullscreen"}},
      {"F11 asks the page too", {PageEnters, F11, PageLeaves},
       {"fullscreen", "ask page to leave", "answer every 1500 ms", "answer stops", "unfullscreen"}},
      {"a page that does not leave is left behind, and Escape is the page's again",
       {PageEnters, Escape, Unanswered, PageLost, Escape},
       {"fullscreen", "ask page to leave", "answer every 1500 ms", "answer stops", "unfullscreen"}},
      {"the window in F11 already: the page's leaving brings it back",
       {F11, PageEnters, PageLeaves}, {"fullscreen", "unfullscreen"}},
      {"a lost page fullscreen brings the window back", {PageEnters, PageLost}, {"fullscreen", "unfullscreen"}},
      {"F11 stays when no page fullscreen is lost", {F11, PageLost}, {"fullscreen"}, true},
  };
  for (const Case& c : cases) {
    Viewer viewer(kHostMovesWindow);
    // From here on each set_window_fullscreen calls back into the delegate before it returns, so
    // the rows also check that the delegate copes with being re-entered.
    viewer.backend.reports_window = &viewer.delegate;
    for (Event event : c.events) {
      switch (event) {
        case PageEnters: viewer.delegate.page_entered_fullscreen(); break;
        case PageLeaves: viewer.delegate.page_left_fullscreen(); break;
        case PageLost: viewer.delegate.page_fullscreen_lost(); break;
        case F11: viewer.delegate.key_before_page({ViewerKey::F11}); break;
        case Escape: viewer.delegate.key_before_page({ViewerKey::Escape}); break;
        case Unanswered: viewer.delegate.on_timer(ViewerTimer::PageAnswer); break;
      }
    }
    // In the row that starts with F11, the page's entering adds no second "fullscreen" line, since
    // the window is there already.
    EXPECT_EQ(viewer.backend.take(), c.done) << c.what;
    EXPECT_EQ(viewer.delegate.fullscreen(), c.fullscreen_after) << c.what;
  }
  // An engine that moves the window itself is only counted.
  Viewer engine_moves;
  engine_moves.delegate.page_entered_fullscreen();
  engine_moves.delegate.page_fullscreen_lost();
  engine_moves.delegate.page_left_fullscreen();
  EXPECT_EQ(engine_moves.backend.take(), Lines{});
}

// The GPU is taken when the video goes fullscreen, but given back only once the window has
// reported that it is out, not when the page or the video leaves.
TEST(ViewerDelegate, ASoftwareViewTakesTheGpuWhileAVideoIsFullscreen) {
  struct Case {
    const char* what;
    bool software_view;
    Lines done;
  };
  const Case cases[] = {
      {"software view", true, {"gpu", "software"}},
      {"a view on the GPU already", false, {}},
  };
  for (const Case& c : cases) {
    Viewer viewer(c.software_view);
    viewer.delegate.page_entered_fullscreen();
    viewer.delegate.window_fullscreen_changed(true);
    viewer.delegate.video_fullscreen(true);
    viewer.delegate.page_left_fullscreen();
    viewer.delegate.video_fullscreen(false);
    // Reads done without take(), so the check after the window is out still sees "gpu" in front of
    // "software".
    EXPECT_EQ(viewer.backend.done, (c.software_view ? Lines{"gpu"} : Lines{})) << c.what << ": until the window is out";
    viewer.delegate.window_fullscreen_changed(false);
    EXPECT_EQ(viewer.backend.take(), c.done) << c.what;
  }
  Viewer replaced(true);
  replaced.delegate.video_fullscreen(true);
  // A new page gives the GPU back at once; no window report is needed here.
  replaced.delegate.page_committed();
  EXPECT_EQ(replaced.backend.take(), (Lines{"gpu", "software"})) << "a new page has no fullscreen video";
}

// The question of second 2 goes unanswered. At second 8 it is 6 s old and the page is only logged
// as silent; at second 10 it is 8 s old, the main thread has slept throughout, and the page is
// ended.
TEST(ViewerDelegate, ThePlayingPageIsWatchedAndAStuckOneEnded) {
  Viewer viewer;
  const auto start = ViewerDelegate::Clock::now();
  viewer.delegate.playback("frame-1", true);
  EXPECT_EQ(viewer.backend.take(), (Lines{"awake", "watch every 2000 ms"}));
  viewer.delegate.on_timer(ViewerTimer::Watch, start);
  EXPECT_EQ(viewer.backend.take(), Lines{"ask"});
  viewer.delegate.page_answered();
  viewer.delegate.on_timer(ViewerTimer::Watch, start + 2s);
  EXPECT_EQ(viewer.backend.take(), Lines{"ask"}) << "answered: asks again";
  // Three web processes, with a main thread that is asleep and stays at 100 ms of CPU. No CPU time
  // is gained between ticks, which tells a stuck page from a busy one.
  viewer.backend.threads = {3, MainThread{true, 100ms}};
  for (auto at : {4s, 6s, 8s}) viewer.delegate.on_timer(ViewerTimer::Watch, start + at);
  EXPECT_EQ(viewer.backend.take(), Lines{}) << "asleep, but not for long yet";
  EXPECT_EQ(viewer.backend.logged.back(),
            "the page has not answered for 6 s; its 3 web processes' main threads: asleep, 100 ms of CPU");
  // The watch and its question are put away before the page is ended, and the screen may sleep
  // again.
  viewer.delegate.on_timer(ViewerTimer::Watch, start + 10s);
  EXPECT_EQ(viewer.backend.take(), (Lines{"watch stops", "forget question", "may sleep", "end page"}));
  EXPECT_EQ(viewer.backend.logged.back(),
            "the page stopped answering while its video played: its web process is ended");
  for (const std::string& line : viewer.backend.logged) {
    EXPECT_NE(line, "no video plays: the questions end") << "the watch ends without its own word";
  }
  viewer.delegate.on_timer(ViewerTimer::Watch, start + 12s);
  EXPECT_EQ(viewer.backend.take(), Lines{}) << "a tick already queued does nothing";
}

// Three reasons to spare a silent page: it shows a dialog, the user chose to wait, or its main
// thread is still computing. Each is held for 30 ticks of 2 s, far beyond the 8 s that end a
// sleeping page in the test above.
TEST(ViewerDelegate, AWaitingOrBusyPageIsNeverEnded) {
  enum Why { Dialog, UserWaits, Computes };
  for (Why why : {Dialog, UserWaits, Computes}) {
    Viewer viewer;
    const auto start = ViewerDelegate::Clock::now();
    viewer.delegate.playback("frame-1", true);
    viewer.delegate.on_timer(ViewerTimer::Watch, start);
    viewer.backend.take();
    if (why == Dialog) viewer.delegate.script_dialog_opened();
    if (why == UserWaits) viewer.delegate.wait_for_page();
    for (int tick = 1; tick <= 30; ++tick) {
      // The CPU time grows by 2000 ms for each 2 s tick, a thread that is busy all the time. The
      // other two cases show a thread asleep with no CPU time, so only the dialog or the user's
      // wish protects the page.
      if (why == Computes) viewer.backend.threads = {1, MainThread{false, std::chrono::milliseconds(tick * 2000)}};
      else viewer.backend.threads = {1, MainThread{true, 0ms}};
      viewer.delegate.on_timer(ViewerTimer::Watch, start + tick * 2s);
    }
    EXPECT_EQ(viewer.backend.take(), Lines{}) << "case " << why << ": left be for a minute";
    // Once it answers, the next question counts afresh.
    viewer.delegate.page_answered();
    viewer.delegate.on_timer(ViewerTimer::Watch, start + 62s);
    EXPECT_EQ(viewer.backend.take(), Lines{"ask"}) << "case " << why;
  }
}

// Playback is counted by frame: with two frames playing, the first pause changes nothing and the
// second ends the watch. A new page drops both at once.
TEST(ViewerDelegate, ANewPageOrTheLastPauseEndsTheWatch) {
  struct Case {
    const char* what;
    bool by_new_page;
    Lines done;
  };
  const Case cases[] = {
      {"the video pauses", false, {"may sleep", "watch stops", "forget question"}},
      {"a new page", true, {"may sleep", "watch stops", "forget question"}},
  };
  for (const Case& c : cases) {
    Viewer viewer;
    viewer.delegate.playback("frame-1", true);
    viewer.delegate.playback("frame-2", true);
    // Leaves a question open, which is what "forget question" in the expected lines refers to.
    viewer.delegate.on_timer(ViewerTimer::Watch);
    viewer.backend.take();
    if (c.by_new_page) {
      viewer.delegate.page_committed();
    } else {
      viewer.delegate.playback("frame-1", false);
      EXPECT_EQ(viewer.backend.take(), Lines{}) << c.what << ": another still plays";
      viewer.delegate.playback("frame-2", false);
    }
    EXPECT_EQ(viewer.backend.take(), c.done) << c.what;
    EXPECT_EQ(viewer.backend.logged.back(), "no video plays: the questions end") << c.what;
  }
  Viewer closing;
  closing.delegate.playback("frame-1", true);
  closing.backend.take();
  // Shutting down stops the timer and asks for nothing else, although the screen was being kept
  // awake.
  closing.delegate.shut_down();
  EXPECT_EQ(closing.backend.take(), (Lines{"watch stops"}));
}

// Without the page's threads and dialogs the watch cannot tell a stuck page
// from a busy one: it stays off, and the screen is still kept awake.
TEST(ViewerDelegate, WithoutThePagesThreadsNoPageIsEverEndedAsStuck) {
  Viewer viewer(kHostMovesWindow);
  const auto start = ViewerDelegate::Clock::now();
  viewer.delegate.playback("frame-1", true);
  EXPECT_EQ(viewer.backend.take(), Lines{"awake"});
  // The watch timer was never started, yet ticks are delivered anyway: even then the delegate must
  // neither ask nor end the page.
  for (int tick = 0; tick <= 30; ++tick) viewer.delegate.on_timer(ViewerTimer::Watch, start + tick * 2s);
  EXPECT_EQ(viewer.backend.take(), Lines{}) << "no question, no end, for a minute";
  viewer.delegate.page_committed();
  EXPECT_EQ(viewer.backend.take(), Lines{"may sleep"});
  EXPECT_EQ(viewer.backend.logged, Lines{});
}

}  // namespace
}  // namespace lumaro::window_shell
