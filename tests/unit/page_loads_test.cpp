#include "window_shell/page_loads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumaro::window_shell {
namespace {

// One step of a view's life: the engine's events and the shell's requests,
// driven as the backend drives them; each answers what the shell is told
// ("started A", "finished A") and what the view does ("snapshot", "stop").
struct View {
  PageLoads loads;
  std::vector<std::string> told;

  explicit View(bool held = false, HoldTakes takes = HoldTakes::AtParse) : loads(held, takes) {}
  void start() {
    if (auto finished = loads.hidden_load_done()) told.push_back("finished " + *finished);
    loads.started();
  }
  void commit(const std::string& address) {
    if (auto started = loads.committed(address)) told.push_back("started " + *started);
  }
  void finish(const std::string& address, bool on_screen) {
    const auto finished = loads.finished(address, on_screen);
    if (finished.report) told.push_back("finished " + *finished.report);
    if (finished.take_snapshot) told.push_back("snapshot");
  }
  void snapshot() {
    if (auto finished = loads.hidden_load_done()) told.push_back("finished " + *finished);
  }
  void release() {
    if (loads.release_hold()) told.push_back("stop");
  }
  void load(const std::string& address, bool on_screen) {
    start();
    commit(address);
    finish(address, on_screen);
  }
};

using Lines = std::vector<std::string>;

TEST(PageLoads, OneStartedAndOneFinishedPerLoadAndTheShellsOwnPageIsNone) {
  View view;
  view.load("http://site.test/", true);
  EXPECT_EQ(view.told, (Lines{"started http://site.test/", "finished http://site.test/"}));
  view.told.clear();

  view.loads.request_own_page();
  EXPECT_TRUE(view.loads.own_page_requested());
  view.load("http://site.test/", true);  // the own page, at the address it stands in for
  EXPECT_EQ(view.told, Lines{});
  EXPECT_FALSE(view.loads.own_page_requested()) << "taken by its load";
  EXPECT_EQ(view.loads.committed_address(), "http://site.test/");

  EXPECT_EQ(view.loads.committed_address(), "http://site.test/") << "the own page is no committed document";

  View same_document;
  same_document.load("http://site.test/", true);
  same_document.told.clear();
  same_document.commit("http://site.test/#frame");  // a commit outside a navigation reports nothing
  same_document.finish("http://site.test/#frame", true);
  EXPECT_EQ(same_document.told, Lines{});
  EXPECT_EQ(same_document.loads.committed_address(), "http://site.test/#frame");
}

TEST(PageLoads, AHiddenLoadIsReportedOnceItsSnapshotIsThereOrTheNextLoadStarts) {
  struct Case {
    const char* what;
    bool snapshot_first;
    Lines told;
  };
  const Case cases[] = {
      {"its snapshot comes", true,
       {"started http://a.test/", "snapshot", "finished http://a.test/", "started http://b.test/", "snapshot",
        "finished http://b.test/"}},
      {"the next load starts first", false,
       {"started http://a.test/", "snapshot", "finished http://a.test/", "started http://b.test/", "snapshot",
        "finished http://b.test/"}},
  };
  for (const Case& c : cases) {
    View view;
    view.load("http://a.test/", false);
    if (c.snapshot_first) view.snapshot();
    view.load("http://b.test/", false);
    view.snapshot();  // b's: a's, cancelled at b's start, never comes
    EXPECT_EQ(view.told, c.told) << c.what;
  }
  View own;
  own.loads.request_own_page();
  own.load("http://a.test/", false);
  own.snapshot();
  EXPECT_EQ(own.told, Lines{"snapshot"}) << "the shell's own page is snapshotted, never reported";
}

// The held document's <noscript> refresh may fire after the hold is
// released: until the reload commits, that document's navigations stay
// refused, save its reload.
TEST(PageLoads, TheHoldStopsOnlyADocumentStillLoadingUnderItAndItsNavigationsStayRefusedUntilTheReload) {
  struct Case {
    const char* what;
    bool held;
    bool finished_first;
    bool shell_load_after_commit;
    Lines told;
    bool held_document;  // the document's navigations are refused
  };
  const Case cases[] = {
      {"held, still loading: stopped", true, false, false, {"started http://site.test/", "stop"}, true},
      {"held, finished: nothing to stop", true, true, false,
       {"started http://site.test/", "finished http://site.test/"}, true},
      {"the shell's own load since", true, false, true, {"started http://site.test/"}, false},
      {"never held", false, false, false, {"started http://site.test/"}, false},
  };
  const std::string site = "http://site.test/";
  const std::string refresh = "http://site.test/no-scripts.html";
  for (const Case& c : cases) {
    View view(c.held);
    view.start();
    view.commit(site);
    if (c.shell_load_after_commit) view.loads.shell_load();
    if (c.finished_first) view.finish(site, true);
    EXPECT_EQ(view.loads.held_document_navigation(site), c.held_document) << c.what << ": held";
    EXPECT_EQ(view.loads.held_document_navigation(refresh), c.held_document) << c.what << ": held";
    view.release();
    EXPECT_EQ(view.told, c.told) << c.what;
    EXPECT_FALSE(view.loads.held_document_navigation(site)) << c.what << ": its reload, once released";
    EXPECT_EQ(view.loads.held_document_navigation(refresh), c.held_document) << c.what << ": its refresh, once released";
    EXPECT_FALSE(view.loads.release_hold()) << c.what << ": once";
    if (!c.finished_first) view.finish(site, true);
    view.load(site, true);  // the reload
    EXPECT_FALSE(view.loads.held_document_navigation(refresh)) << c.what << ": the reloaded page's own";
  }
}

// WebView2's script switch holds from a navigation's start: a load that
// started under the hold is stopped even before it commits; WebKitGTK's
// holds at parsing, so there only a document committed under it is.
TEST(PageLoads, WhereTheHoldTakesDecidesWhichLoadUnderWayIsStopped) {
  struct Case {
    const char* what;
    HoldTakes takes;
    bool own_page;
    bool committed;
    bool stopped;
  };
  const Case cases[] = {
      {"at parse, started, not committed", HoldTakes::AtParse, false, false, false},
      {"at parse, committed", HoldTakes::AtParse, false, true, true},
      {"at navigation start, started, not committed", HoldTakes::AtNavigationStart, false, false, true},
      {"at navigation start, committed", HoldTakes::AtNavigationStart, false, true, true},
      {"at navigation start, the shell's own page", HoldTakes::AtNavigationStart, true, false, false},
  };
  for (const Case& c : cases) {
    View view(true, c.takes);
    if (c.own_page) view.loads.request_own_page();
    view.start();
    if (c.committed) view.commit("http://site.test/");
    view.told.clear();
    view.release();
    EXPECT_EQ(view.told, c.stopped ? Lines{"stop"} : Lines{}) << c.what;
  }
  View finished(true, HoldTakes::AtNavigationStart);
  finished.load("http://site.test/", true);
  finished.told.clear();
  finished.release();
  EXPECT_EQ(finished.told, Lines{}) << "a finished load has nothing to stop";
}

}  // namespace
}  // namespace lumaro::window_shell
