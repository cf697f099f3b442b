// The shell's cross-thread operations on its real GLib event loop, with a
// recording engine in place of WebKitGTK: open_site bodies on the worker
// pool, the load supervisor, and reveals from other threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "configuration.h"
#include "enum_printers.h"
#include "fake_engine.h"
#include "load_supervisor.h"
#include "site_command.h"
#include "window_shell/recovery.h"

namespace lumaro {
namespace {

using testing::EngineRecord;
using testing::eventually;
using testing::FakeEngine;
using testing::FakeReply;
using testing::on_loop;
using testing::Replies;

// Passed as the document that sends a message. The rejection test shows that the same command from
// another document, or from none, is refused.
constexpr std::string_view kSplashDocument = "lumaro://localhost/index.html";

// The real program's handlers and configuration, run on this thread, while
// the test body drives it from a thread of its own.
struct RunningShell {
  // The fake engine holds a reference to this record, and the test body reads it from another
  // thread, mostly through on_loop, which runs the read on the loop's thread.
  EngineRecord record;
  Replies replies;
  // Filled in by the command handler, so it is empty until the first command arrives; tests use it
  // after they have seen a reply.
  std::optional<window_shell::AppHandle> app;  // loop thread only
  // Starts as a failure, so the tests' final check of it passes only if the builder's run has
  // returned success.
  Result ended = Result::failure("still running");
  std::optional<window_shell::ShownFrame> shown_frame;  // handed to the builder

  void run(const std::function<void(RunningShell&)>& drive) {
    auto finished_loads = std::make_shared<LoadCounter>(0);
    auto failover = std::make_shared<window_shell::MirrorFailover>();
    window_shell::Builder builder;
    builder.command_handler([this, commands = command_handler(failover)](const window_shell::AppHandle& handle,
                                                                        window_shell::Invocation& invocation) {
      app = handle;
      return commands(handle, invocation);
    });
    builder.page_load_handler(load_supervisor(finished_loads, failover));
    if (shown_frame) builder.shown_frame(*shown_frame);
    // Alive while the loop runs; tasks posted after it has ended do nothing.
    auto alive = std::make_shared<bool>(true);
    std::thread driver([&, running = std::weak_ptr<bool>(alive)] {
      while (!record.loop_running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      drive(*this);
      // However the test body ended (a failed assertion returns early), the
      // windows close, so the loop ends and the test does not hang.
      g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, close_every_window,
                                 new Closing{&record, running},
                                 [](gpointer data) { delete static_cast<Closing*>(data); });
    });
    ended = builder.run(construct_configuration(built_in_page_bundle()),
                        std::make_unique<FakeEngine>(record));
    alive.reset();
    driver.join();
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }

  struct Closing {
    EngineRecord* record;
    std::weak_ptr<bool> running;
  };
  static gboolean close_every_window(gpointer data) {
    auto* closing = static_cast<Closing*>(data);
    if (closing->running.expired()) return G_SOURCE_REMOVE;
    for (std::string_view label : {kSplashLabel, kSiteLabel, kFinderLabel}) {
      closing->record->hooks->on_window_destroyed(label);
    }
    return G_SOURCE_REMOVE;
  }

  // Delivers a message as the engine would, on the loop's thread. Capturing by reference works
  // because on_loop waits for the lambda's value. The reply may come later, from work on another
  // thread, so callers wait for the number of replies to grow.
  void invoke(std::string_view window, std::string_view document, std::string_view body) {
    on_loop([&] {
      record.hooks->on_bridge_message(window, document, body, std::make_unique<FakeReply>(replies));
      return 0;
    });
  }
  // Reports a load event with one fixed address, whichever window is named; the tests that use it
  // depend on the window and the kind.
  void load(std::string_view window, window_shell::PageLoadKind kind) {
    on_loop([&] {
      record.hooks->on_page_load(window, "http://a.test/tvz10/", kind);
      return 0;
    });
  }
  std::size_t reply_count() {
    return on_loop([&] { return replies.received.size(); });
  }
  // Returns a copy taken on the loop, so a test can inspect it while the loop goes on recording.
  std::vector<std::string> operations() {
    return on_loop([&] { return record.operations; });
  }
  // Plays the part of the engine reporting a destroyed window; after the last open one, the loop
  // ends and run returns.
  void close(std::string_view window) {
    on_loop([&] {
      record.hooks->on_window_destroyed(window);
      return 0;
    });
  }
};

TEST(ShellThreads, OpenSiteRevealAndEnd) {
  RunningShell shell;
  shell.run([](RunningShell& s) {
    s.invoke("splash", kSplashDocument, R"({"cmd":"open_site","args":{"url":"HTTP://A.test/tvz10/"}})");
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 1; }));
    EXPECT_EQ(on_loop([&] { return s.replies.received[0]; }), R"({"ok":true,"value":null})");

    auto created = on_loop([&] { return s.record.created; });
    ASSERT_EQ(created.size(), 2u);
    const window_shell::EngineWindowOptions& site = created[1];
    EXPECT_EQ(site.label, "main");
    EXPECT_EQ(site.url, "http://a.test/tvz10/");  // the parsed, serialized address
    EXPECT_EQ(site.title, "Lumaro");
    EXPECT_FALSE(site.visible);
    EXPECT_EQ(site.inner_size.width, 1280);
    EXPECT_EQ(site.inner_size.height, 800);
    ASSERT_TRUE(site.min_inner_size);
    EXPECT_EQ(site.min_inner_size->width, 960);
    EXPECT_EQ(site.min_inner_size->height, 600);
    EXPECT_TRUE(site.centered && site.decorated && site.resizable);
    EXPECT_FALSE(site.closes_on_escape) << "the player's page keeps its Escape";
    EXPECT_TRUE(site.starts_held) << "the load that the reload throws away opens no stream";
    EXPECT_FALSE(created[0].starts_held);
    EXPECT_EQ(s.operations(), (std::vector<std::string>{"main:tint"}));

    s.load("splash", window_shell::PageLoadKind::Finished);
    s.load("main", window_shell::PageLoadKind::Started);
    EXPECT_TRUE(on_loop([&] { return s.record.hold_releases.empty(); }));
    s.load("main", window_shell::PageLoadKind::Finished);
    EXPECT_EQ(s.operations().back(), "main:eval window.location.reload()");
    // Released before the reload, so the reloaded page runs its scripts.
    using Release = std::pair<std::string, std::size_t>;
    EXPECT_EQ(on_loop([&] { return s.record.hold_releases; }), (std::vector<Release>{{"main", 1}}));
    s.load("main", window_shell::PageLoadKind::Started);
    s.load("main", window_shell::PageLoadKind::Finished);
    ASSERT_TRUE(eventually([&] { return s.record.operations.size() == 5; }));
    EXPECT_EQ(s.operations(), (std::vector<std::string>{"main:tint",
                                                        "main:eval window.location.reload()",
                                                        "main:show", "main:focus", "splash:close"}));
    // The splash is gone; the site window keeps the application alive.
    ASSERT_TRUE(eventually([&] { return !s.app->window("splash"); }));
    EXPECT_TRUE(on_loop([&] { return s.app->window("main").has_value(); }));
    s.close("main");
  });
  EXPECT_TRUE(shell.ended);
}

// The site window asks for the GPU and gets it only where a GPU drives GL;
// the splash composites in software everywhere. The renderer is asked once.
TEST(ShellThreads, SiteWindowCompositesOnTheGpuOnlyWhereOneDrivesGl) {
  using window_shell::Compositing;
  struct Case {
    const char* renderer;
    Compositing site;
  };
  // Each renderer gets a shell of its own, so the count of one question below is per run of the
  // program and not shared between the two cases.
  for (const Case& machine : {Case{"llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::Software},
                              Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Compositing::Hardware}}) {
    RunningShell shell;
    shell.record.gl_renderer = machine.renderer;
    shell.run([&](RunningShell& s) {
      s.invoke("splash", kSplashDocument, R"({"cmd":"open_site","args":{"url":"http://a.test/tvz10/"}})");
      ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 1; }));
      auto created = on_loop([&] { return s.record.created; });
      ASSERT_EQ(created.size(), 2u);
      // The splash stays on software even in the case with the Intel GPU, so the difference
      // between the cases shows in the site window alone.
      EXPECT_EQ(created[0].compositing, Compositing::Software) << machine.renderer;
      EXPECT_EQ(created[1].compositing, machine.site) << machine.renderer;
      EXPECT_EQ(on_loop([&] { return s.record.gl_renderer_asked; }), 1) << machine.renderer;
    });
  }
}

// The frame that the program showed before the engine existed goes to the
// window of its label, and to no later one.
TEST(ShellThreads, TheShownFrameGoesToItsWindowAlone) {
  RunningShell shell;
  shell.shown_frame = window_shell::ShownFrame{"splash", 0x5eed};
  shell.run([&](RunningShell& s) {
    s.invoke("splash", kSplashDocument, R"({"cmd":"open_site","args":{"url":"http://a.test/tvz10/"}})");
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 1; }));
    auto created = on_loop([&] { return s.record.created; });
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].label, "splash");
    EXPECT_EQ(created[0].shown_frame, 0x5eedu);
    EXPECT_TRUE(created[0].closes_on_escape);
    EXPECT_EQ(created[1].shown_frame, 0u);
  });
}

TEST(ShellThreads, RejectionsCreateNothing) {
  RunningShell shell;
  shell.run([](RunningShell& s) {
    const std::string prefix = "reject invalid args `url` for command `open_site`: ";
    struct Case {
      std::string_view window, document, body;
      std::string expected;
    };
    const std::string error_json_prefix = R"({"error":")";
    // One row is no rejection: the version command is answered for the splash's document and
    // refused for an empty one, so the document makes the difference. Likewise the row from
    // evil.test carries a valid address, leaving its sender as the cause. Command names are
    // case-sensitive: Open_site is not found, whereas a known command that is not permitted is
    // refused by the ACL.
    const Case cases[] = {
        {"splash", kSplashDocument, R"({"cmd":"open_site","args":{}})",
         R"({"error":"invalid args `url` for command `open_site`: command open_site missing required key url","ok":false})"},
        {"splash", kSplashDocument, R"({"cmd":"open_site","args":["http://a.test/"]})",
         R"({"error":"invalid args `url` for command `open_site`: command open_site missing required key url","ok":false})"},
        {"splash", kSplashDocument, R"({"cmd":"open_site","args":{"url":"a.test"}})",
         R"({"error":"relative URL without a base","ok":false})"},
        {"splash", kSplashDocument, R"({"cmd":"open_site","bytes":[1,2]})",
         R"({"error":"invalid args `url` for command `open_site`: command open_site expected a value for key url but the IPC call used a bytes payload","ok":false})"},
        {"splash", kSplashDocument, R"({"cmd":"Open_site","args":{"url":"http://a.test/"}})",
         R"({"error":"Command Open_site not found","ok":false})"},
        {"splash", kSplashDocument, R"({"cmd":"core:app|app_hide"})",
         R"({"error":"Command core:app|app_hide not allowed by ACL","ok":false})"},
        {"splash", kSplashDocument, R"({"cmd":"core:app|version"})", R"({"ok":true,"value":"1.0.0"})"},
        {"splash", "http://evil.test/", R"({"cmd":"open_site","args":{"url":"http://a.test/"}})",
         R"({"error":"Command open_site not allowed by ACL","ok":false})"},
        // Before the view's first commit there is no document to admit.
        {"splash", "", R"({"cmd":"core:app|version"})",
         R"({"error":"Command core:app|version not allowed by ACL","ok":false})"},
    };
    for (const Case& c : cases) {
      // Replies pile up over the cases, so each case waits for one more than before and reads the
      // last.
      const std::size_t before = s.reply_count();
      s.invoke(c.window, c.document, c.body);
      ASSERT_TRUE(eventually([&] { return s.replies.received.size() == before + 1; })) << c.body;
      EXPECT_EQ(on_loop([&] { return s.replies.received.back(); }), c.expected) << c.body;
    }
    EXPECT_EQ(on_loop([&] { return s.record.created.size(); }), 1u);  // the splash alone
    s.close("splash");
  });
  EXPECT_TRUE(shell.ended);
}

// A window the engine cannot make is reported to the page, and leaves
// nothing behind: no watchdog, no window, and a later call may try again.
TEST(ShellThreads, AWindowTheEngineCannotMakeRejectsWithItsText) {
  RunningShell shell;
  shell.run([](RunningShell& s) {
    // Set on the loop's thread, where the engine reads it. The comma and 0 give the lambda a value
    // for on_loop to return.
    on_loop([&] { return s.record.refuse_windows = "no WebView2 controller", 0; });
    s.invoke("splash", kSplashDocument, R"({"cmd":"open_site","args":{"url":"http://a.test/tvz10/"}})");
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 1; }));
    EXPECT_EQ(on_loop([&] { return s.replies.received[0]; }),
              R"({"error":"no WebView2 controller","ok":false})");
    EXPECT_FALSE(on_loop([&] { return s.app->window("main").has_value(); }));
    // Even the tint, the first operation on a site window, is absent.
    EXPECT_EQ(s.operations(), std::vector<std::string>{});

    // The same request now succeeds, which shows that the failed attempt did not leave the label
    // taken.
    on_loop([&] { return s.record.refuse_windows.clear(), 0; });
    s.invoke("splash", kSplashDocument, R"({"cmd":"open_site","args":{"url":"http://a.test/tvz10/"}})");
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 2; }));
    EXPECT_EQ(on_loop([&] { return s.replies.received[1]; }), R"({"ok":true,"value":null})");
    EXPECT_EQ(s.operations(), (std::vector<std::string>{"main:tint"}));
    s.close("splash");
    s.close("main");
  });
  EXPECT_TRUE(shell.ended);
}

TEST(ShellThreads, ConcurrentOpenSiteMakesOneWindowAndARepeatChangesNothing) {
  RunningShell shell;
  shell.run([](RunningShell& s) {
    on_loop([&] {
      // Two invocations in one turn of the loop: both bodies run at once.
      for (int i = 0; i < 2; ++i) {
        s.record.hooks->on_bridge_message(
            "splash", kSplashDocument, R"({"cmd":"open_site","args":{"url":"http://a.test/tvz10/"}})",
            std::make_unique<FakeReply>(s.replies));
      }
      return 0;
    });
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 2; }));
    auto replies = on_loop([&] { return s.replies.received; });
    // At least one call must succeed. The other's reply depends on timing: it may find the window
    // already there and succeed without change, or lose the race for the label and get the error
    // checked below.
    EXPECT_EQ(replies[0].find("\"ok\":true") != std::string::npos ||
                  replies[1].find("\"ok\":true") != std::string::npos,
              true);
    for (const std::string& reply : replies) {
      EXPECT_TRUE(reply == R"({"ok":true,"value":null})" ||
                  reply == R"({"error":"a window with label `main` already exists","ok":false})")
          << reply;
    }
    // A later invocation with another address, and one without an address.
    s.invoke("splash", kSplashDocument, R"({"cmd":"open_site","args":{"url":"http://b.test/"}})");
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 3; }));
    // The arguments are checked even though the site window exists, so a call without an address
    // fails where the one before it succeeded.
    s.invoke("splash", kSplashDocument, R"({"cmd":"open_site"})");
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 4; }));
    EXPECT_EQ(on_loop([&] { return s.replies.received[2]; }), R"({"ok":true,"value":null})");
    EXPECT_EQ(on_loop([&] { return s.replies.received[3]; }),
              R"({"error":"invalid args `url` for command `open_site`: command open_site missing required key url","ok":false})");
    auto created = on_loop([&] { return s.record.created; });
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1].url, "http://a.test/tvz10/");
    s.close("splash");
    s.close("main");
  });
  EXPECT_TRUE(shell.ended);
}

TEST(ShellThreads, DeadWebProcessesComeBackAndDownloadsAskOnlyInAShownRemoteWindow) {
  RunningShell shell;
  shell.run([](RunningShell& s) {
    s.invoke("splash", kSplashDocument, R"({"cmd":"open_site","args":{"url":"http://a.test/tvz10/"}})");
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 1; }));
    using window_shell::DownloadCause;
    auto offer = [&](std::string_view window, std::string_view name, DownloadCause cause = DownloadCause::Page) {
      return on_loop([&] { return s.record.hooks->offer_download(window, name, cause); });
    };
    auto die = [&](std::string_view window) {
      on_loop([&] {
        s.record.hooks->on_web_process_terminated(window);
        return 0;
      });
    };
    EXPECT_EQ(offer("splash", "a.txt"), std::nullopt);  // the program's own pages
    EXPECT_EQ(offer("main", "a.txt"), std::nullopt);    // still hidden
    EXPECT_EQ(offer("nowhere", "a.txt"), std::nullopt);
    on_loop([&] {
      s.app->window("main")->show();
      return 0;
    });
    EXPECT_EQ(offer("main", "../../.bashrc"), "bashrc");
    // After the user's cancel the site asks no more on its own, however
    // often the user clicks in it; a click on a link that downloads asks.
    const auto tell = [&](void (window_shell::EngineHooks::*hook)(std::string_view), std::string_view window) {
      on_loop([&] { return (s.record.hooks->*hook)(window), 0; });
    };
    tell(&window_shell::EngineHooks::on_download_declined, "main");
    EXPECT_EQ(offer("main", "again.bin"), std::nullopt);
    tell(&window_shell::EngineHooks::on_user_input, "main");
    EXPECT_EQ(offer("main", "again.bin"), std::nullopt);
    EXPECT_EQ(offer("main", "link.bin", DownloadCause::UserLink), "link.bin");
    // An engine that cannot tell: the user's input in the window since its
    // last dialog stands for a click on the link, once.
    tell(&window_shell::EngineHooks::on_user_input, "splash");  // another window's input
    EXPECT_EQ(offer("main", "again.bin", DownloadCause::Unknown), std::nullopt);
    tell(&window_shell::EngineHooks::on_user_input, "main");
    EXPECT_EQ(offer("main", "again.bin", DownloadCause::Unknown), "again.bin");
    EXPECT_EQ(offer("main", "again.bin", DownloadCause::Unknown), std::nullopt);
    tell(&window_shell::EngineHooks::on_download_declined, "nowhere");

    for (int i = 0; i < 4; ++i) die("main");    // the site stops after three deaths
    die("nowhere");
    auto operations = s.operations();
    operations.erase(operations.begin(), operations.begin() + 2);  // tint, show
    EXPECT_EQ(operations, (std::vector<std::string>{
                              "main:load http://a.test/tvz10/",
                              "main:load http://a.test/tvz10/",
                              "main:stopped page",
                              "main:stopped page",
                          }));
    s.close("splash");
    s.close("main");
  });
  EXPECT_TRUE(shell.ended);
}

// Each death comes after the load before it, as when the splash's web
// process dies at every start: five loads, each after a longer pause, then
// a notice whose button closes the splash. (The site window is open, so the
// program runs on until the test ends it.)
TEST(ShellThreads, ASplashThatKeepsDyingBacksOffAndThenGivesUpWithANotice) {
  RunningShell shell;
  std::vector<std::chrono::steady_clock::duration> pauses;
  shell.run([&](RunningShell& s) {
    s.invoke("splash", kSplashDocument, R"({"cmd":"open_site","args":{"url":"http://a.test/tvz10/"}})");
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 1; }));
    // Counts the loads the shell asked of the splash; the first load at the start is not among
    // them, as the count begins at 0.
    auto loads = [&] {
      auto operations = s.operations();
      return std::count(operations.begin(), operations.end(), "splash:load lumaro://localhost/index.html");
    };
    for (int death = 0; death < 5; ++death) {
      // Taken before the death is reported, so the measured time cannot come out shorter than the
      // pause itself.
      const auto died = std::chrono::steady_clock::now();
      on_loop([&] {
        s.record.hooks->on_web_process_terminated("splash");
        return 0;
      });
      // The pauses are 0, 250, 500, 1000 and 2000 milliseconds; ten seconds leaves the longest of
      // them ample room on a slow machine. Waiting for the load keeps the next death from arriving
      // before it.
      ASSERT_TRUE(eventually([&] { return loads() == death + 1; }, std::chrono::seconds(10)))
          << "awaited load " << death + 1 << " of the splash; saw " << loads();
      pauses.push_back(std::chrono::steady_clock::now() - died);
    }
    // The sixth death in the row gets no load. Its notice is recorded within this same turn of the
    // loop, so the operations can be read straight afterwards.
    on_loop([&] {
      s.record.hooks->on_web_process_terminated("splash");
      return 0;
    });
    auto operations = s.operations();
    ASSERT_EQ(operations.back(),
              "splash:notice Lumaro cannot show its start page: the web engine stopped every time it opened it.");
    EXPECT_EQ(loads(), 5) << "no load after the limit";
    on_loop([&] {
      // The record keeps the callback of a window's notice under its label; calling it with 0
      // presses the first button.
      s.record.notices["splash"](0);
      return 0;
    });
    EXPECT_EQ(s.operations().back(), "splash:close");
    s.close("main");
  });
  EXPECT_TRUE(shell.ended);
  // The pauses grow: the fifth load waited at least the 2 s its death was owed.
  ASSERT_EQ(pauses.size(), 5u);
  // Just a lower bound is checked, because a busy machine can lengthen a pause but not shorten it.
  EXPECT_GE(pauses[4], std::chrono::seconds(2));
}

// The remote window's dead ends, as the engine reports them; the splash's
// own pages are left to the engine.
TEST(ShellThreads, DeadEndsOfTheRemotePageGetAWayBack) {
  RunningShell shell;
  shell.run([](RunningShell& s) {
    s.invoke("splash", kSplashDocument, R"({"cmd":"open_site","args":{"url":"http://a.test/tvz10/"}})");
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 1; }));
    auto hooks = [&](auto call) {
      return on_loop([&] { return call(*s.record.hooks); });
    };
    auto since = [&](std::size_t from) {
      auto operations = s.operations();
      return std::vector<std::string>(operations.begin() + static_cast<std::ptrdiff_t>(from), operations.end());
    };
    using window_shell::EngineHooks;
    using window_shell::LoadFailure;
    EXPECT_FALSE(hooks([](EngineHooks& h) { return h.admit_navigation("main", "magnet:?xt=urn:btih:00"); }));
    EXPECT_TRUE(hooks([](EngineHooks& h) { return h.admit_navigation("main", "http://b.test/"); }));
    EXPECT_TRUE(hooks([](EngineHooks& h) { return h.admit_navigation("splash", "mailto:a@b.test"); }));

    std::size_t from = s.operations().size();
    EXPECT_TRUE(hooks([](EngineHooks& h) {
      return h.on_load_failed("main", "https://b.test/x", LoadFailure::Certificate);
    }));
    EXPECT_TRUE(hooks([](EngineHooks& h) { return h.on_load_failed("main", "http://b.test/tvz10/", LoadFailure::Network); }));
    // The player's own mirror failing is a page of its own (the search: FailoverTest).
    EXPECT_TRUE(hooks([](EngineHooks& h) { return h.on_load_failed("main", "http://a.test/x", LoadFailure::Network); }));
    EXPECT_FALSE(hooks([](EngineHooks& h) { return h.on_load_failed("splash", "lumaro://localhost/", LoadFailure::Network); }));
    hooks([](EngineHooks& h) {
      h.on_page_load("main", "about:blank", window_shell::PageLoadKind::Started);
      h.on_page_load("splash", "about:blank", window_shell::PageLoadKind::Started);
      return 0;
    });
    EXPECT_EQ(since(from), (std::vector<std::string>{"main:certificate page", "main:load page", "main:lost page",
                                                     "main:blank page"}));

    // A busy page, hidden: nobody is asked until it is shown.
    from = s.operations().size();
    hooks([](EngineHooks& h) {
      h.on_responsiveness("main", false);
      return 0;
    });
    EXPECT_EQ(since(from), std::vector<std::string>{});
    on_loop([&] {
      s.app->window("main")->show();
      s.record.hooks->on_responsiveness("main", true);
      s.record.hooks->on_responsiveness("main", false);
      return 0;
    });
    EXPECT_EQ(since(from), (std::vector<std::string>{"main:show", "main:notice a.test is not responding."}));
    // The user waits: the window's own watch is told to let the page be.
    from = s.operations().size();
    on_loop([&] {
      s.record.notices["main"](window_shell::kWaitButton);
      return 0;
    });
    EXPECT_EQ(since(from), std::vector<std::string>{"main:wait for page"});
    // It answers again: the notice goes by itself. Busy once more, the user reloads.
    from = s.operations().size();
    hooks([](EngineHooks& h) {
      h.on_responsiveness("main", true);
      h.on_responsiveness("main", false);
      return 0;
    });
    on_loop([&] {
      s.record.notices["main"](window_shell::kReloadButton);
      return 0;
    });
    EXPECT_EQ(since(from), (std::vector<std::string>{"main:notice a.test is not responding.", "main:end web process",
                                                     "main:load http://a.test/tvz10/"}));
    s.close("splash");
    s.close("main");
  });
  EXPECT_TRUE(shell.ended);
}

// The shell's own load after a death reveals without taking the focus; the
// user's next load raises as before.
TEST(ShellThreads, ARecoveryLoadAsksForAttentionInsteadOfTheFocus) {
  RunningShell shell;
  shell.run([](RunningShell& s) {
    s.invoke("splash", kSplashDocument, R"({"cmd":"open_site","args":{"url":"http://a.test/tvz10/"}})");
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 1; }));
    // The first finished load brings the one reload and the second brings the reveal, so both are
    // over before the death below.
    s.load("main", window_shell::PageLoadKind::Finished);
    s.load("main", window_shell::PageLoadKind::Finished);
    // The reveal's close request reaches the splash through the loop.
    ASSERT_TRUE(eventually([&] { return !s.app->window("splash"); }));
    // Cleared once the splash is gone, so its close cannot turn up among the operations compared
    // below.
    on_loop([&] {
      s.record.operations.clear();
      s.record.hooks->on_web_process_terminated("main");
      return 0;
    });
    // The first pair is the shell's own load and ends in a request for attention. The second pair
    // has no death before it and takes the focus again. Neither brings another reload.
    s.load("main", window_shell::PageLoadKind::Started);
    s.load("main", window_shell::PageLoadKind::Finished);
    s.load("main", window_shell::PageLoadKind::Started);
    s.load("main", window_shell::PageLoadKind::Finished);
    EXPECT_EQ(s.operations(), (std::vector<std::string>{"main:load http://a.test/tvz10/", "main:show",
                                                        "main:attention", "main:show", "main:focus"}));
    s.close("splash");
    s.close("main");
  });
  EXPECT_TRUE(shell.ended);
}

// The watchdog reveals a site whose first load has not finished: what the
// user now sees may play, so the hold goes before the window shows.
TEST(ShellThreads, ARevealBeforeTheFirstFinishedLoadReleasesTheHold) {
  RunningShell shell;
  shell.run([](RunningShell& s) {
    s.invoke("splash", kSplashDocument, R"({"cmd":"open_site","args":{"url":"http://a.test/tvz10/"}})");
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 1; }));
    s.load("main", window_shell::PageLoadKind::Started);
    window_shell::AppHandle app = on_loop([&] { return *s.app; });
    std::thread([app] { reveal(app); }).join();
    ASSERT_TRUE(eventually([&] { return !s.app->window("splash"); }));
    EXPECT_EQ(s.operations(), (std::vector<std::string>{"main:tint", "main:show", "main:focus", "splash:close"}));
    using Release = std::pair<std::string, std::size_t>;
    EXPECT_EQ(on_loop([&] { return s.record.hold_releases; }), (std::vector<Release>{{"main", 1}}));
    s.close("main");
  });
  EXPECT_TRUE(shell.ended);
}

TEST(ShellThreads, RevealsFromOtherThreadsWhileTheLoopRuns) {
  RunningShell shell;
  shell.run([](RunningShell& s) {
    s.invoke("splash", kSplashDocument, R"({"cmd":"open_site","args":{"url":"http://a.test/"}})");
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 1; }));
    // The handle is copied out on the loop's thread, and each thread below holds its own copy, so
    // none of them touches the shell's member.
    window_shell::AppHandle app = on_loop([&] { return *s.app; });
    std::vector<std::thread> watchdogs;
    // Four threads with 50 reveals each compete with 20 finished loads. How they interleave is
    // open, so the checks cover order and counts rather than an exact list.
    for (int i = 0; i < 4; ++i) {
      watchdogs.emplace_back([app] {
        for (int j = 0; j < 50; ++j) reveal(app);
      });
    }
    for (int i = 0; i < 20; ++i) s.load("main", window_shell::PageLoadKind::Finished);
    // Joined before the operations are copied, so no thread is still calling reveal when the order
    // is checked.
    for (auto& thread : watchdogs) thread.join();
    ASSERT_TRUE(eventually([&] { return !s.app->window("splash"); }));
    auto operations = s.operations();
    // In order per reveal: the site is shown before the splash is asked to close.
    auto first_show = std::find(operations.begin(), operations.end(), "main:show");
    auto first_close = std::find(operations.begin(), operations.end(), "splash:close");
    ASSERT_NE(first_show, operations.end());
    ASSERT_NE(first_close, operations.end());
    EXPECT_LT(first_show, first_close);
    // Of the 20 finished loads, the first alone brings a reload, however many reveals came before
    // it.
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "main:eval window.location.reload()"), 1);
    s.close("main");
  });
  EXPECT_TRUE(shell.ended);
}

}  // namespace
}  // namespace lumaro

namespace lumaro {
namespace {

// Needs no driver thread: nothing is sent to the shell, and run must come back by itself with
// success when the program is already running elsewhere.
TEST(ShellThreads, ASecondStartHandsOverAndEndsWithoutAWindow) {
  testing::EngineRecord record;
  record.running_elsewhere = true;
  window_shell::Builder builder;
  builder.command_handler(handle_command);
  const Result ended = builder.run(construct_configuration(built_in_page_bundle()),
                                   std::make_unique<testing::FakeEngine>(record));
  EXPECT_TRUE(ended) << (ended ? "" : ended.error());
  EXPECT_TRUE(record.created.empty()) << record.created.size() << " windows made";
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

// The player's mirror stops answering: a failed load of it opens the
// splash page hidden in its search form, which does not keep the program
// running; its hand-off moves the site window to the mirror it found, at
// the same path, and it goes. A failure elsewhere starts no search.
TEST(ShellThreads, AFailedLoadOfThePlayersMirrorMovesItWhereTheSearchFindsOne) {
  RunningShell shell;
  shell.run([](RunningShell& s) {
    s.invoke("splash", kSplashDocument, R"({"cmd":"open_site","args":{"url":"http://a.test/tvz10/"}})");
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 1; }));
    using window_shell::LoadFailure;
    using window_shell::PageLoadKind;
    auto fail = [&](std::string_view address, LoadFailure failure) {
      on_loop([&] {
        s.record.hooks->on_load_failed("main", address, failure);
        s.record.hooks->on_page_load("main", address, PageLoadKind::Finished);
        return 0;
      });
    };
    auto finder = [&] { return on_loop([&] { return s.app->window(kFinderLabel).has_value(); }); };
    // Searches whose window the engine has made (registered comes first).
    auto searches_made = [&](std::size_t count) {
      return eventually([&] {
        return std::count_if(s.record.created.begin(), s.record.created.end(), [](const auto& options) {
                 return options.label == kFinderLabel;
               }) == static_cast<std::ptrdiff_t>(count);
      });
    };
    fail("http://b.test/tvz10/", LoadFailure::Network);
    fail("https://a.test/tvz10/", LoadFailure::Network);  // another origin of the same host
    fail("http://a.test/tvz10/", LoadFailure::Certificate);
    on_loop([&] { return s.record.operations.size(); });
    EXPECT_FALSE(finder()) << "no search for a failure that is not the mirror's";

    fail("http://a.test/tvz10/#channel=7", LoadFailure::Network);
    ASSERT_TRUE(searches_made(1));
    auto created = on_loop([&] { return s.record.created; });
    const window_shell::EngineWindowOptions& search = created.back();
    EXPECT_EQ(search.label, kFinderLabel);
    EXPECT_EQ(search.url, "lumaro://localhost/index.html?failover");
    EXPECT_FALSE(search.visible);
    EXPECT_FALSE(search.focus);
    fail("http://a.test/tvz10/", LoadFailure::Network);  // the page's button, while it looks
    on_loop([&] { return 0; });
    EXPECT_EQ(on_loop([&] { return s.record.created.size(); }), created.size()) << "one search at a time";

    // A remote page cannot hand anything over.
    s.invoke("main", "http://a.test/tvz10/", R"({"cmd":"open_site","args":{"url":"http://evil.test/tvz10/"}})");
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 2; }));
    const std::size_t from = s.operations().size();
    s.invoke("finder", "lumaro://localhost/index.html?failover",
             R"({"cmd":"open_site","args":{"url":"http://c.test/tvz10/"}})");
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 3; }));
    EXPECT_EQ(on_loop([&] { return s.replies.received[2]; }), R"({"ok":true,"value":null})");
    auto operations = s.operations();
    EXPECT_EQ(std::vector<std::string>(operations.begin() + static_cast<std::ptrdiff_t>(from), operations.end()),
              (std::vector<std::string>{"main:load http://c.test/tvz10/#channel=7", "finder:close"}));
    ASSERT_TRUE(eventually([&] { return !s.app->window(kFinderLabel).has_value(); }));
    for (const std::string& op : operations) EXPECT_EQ(op.find("evil.test"), std::string::npos) << op;

    // The move's load asks for attention, as nobody asked for it; the dead
    // ends now lead to the new mirror, and its failure starts a new search.
    const std::size_t moved = s.operations().size();
    on_loop([&] {
      s.record.hooks->on_page_load("main", "http://c.test/tvz10/#channel=7", PageLoadKind::Finished);
      return 0;
    });
    operations = s.operations();
    EXPECT_EQ(std::vector<std::string>(operations.begin() + static_cast<std::ptrdiff_t>(moved), operations.end()),
              (std::vector<std::string>{"main:show", "main:attention"}));
    const std::size_t before_failure = s.operations().size();
    fail("http://c.test/tvz10/", LoadFailure::Network);
    EXPECT_EQ(s.operations().at(before_failure), "main:lost page") << "c.test is the player's mirror now";
    ASSERT_TRUE(searches_made(2));
    // It answers again before the search has found anything: the search goes.
    on_loop([&] {
      s.record.hooks->on_page_load("main", "http://c.test/tvz10/", PageLoadKind::Finished);
      return 0;
    });
    ASSERT_TRUE(eventually([&] { return !s.app->window(kFinderLabel).has_value(); }));

    // Closing the player while a search looks ends the program.
    fail("http://c.test/tvz10/", LoadFailure::Network);
    ASSERT_TRUE(searches_made(3));
    s.close("splash");
    s.close("main");
  });
  EXPECT_TRUE(shell.ended);
}

// A request of the player's page to its mirror fails on the network, the
// page stays: after the grace the search looks; finding the mirror itself
// moves nothing, finding another moves the page there.
TEST(ShellThreads, AFailedRequestOfThePlayersMirrorSearchesAndMovesOnlyToAnotherMirror) {
  RunningShell shell;
  shell.run([](RunningShell& s) {
    s.invoke("splash", kSplashDocument, R"({"cmd":"open_site","args":{"url":"http://a.test/tvz10/"}})");
    ASSERT_TRUE(eventually([&] { return s.replies.received.size() == 1; }));
    using window_shell::PageLoadKind;
    on_loop([&] {
      s.record.hooks->on_page_load("main", "http://a.test/tvz10/?ch=7", PageLoadKind::Finished);
      s.record.hooks->on_resource_load("main", "http://a.test/live/7/index.m3u8", true);
      s.record.hooks->on_resource_load("main", "http://a.test/live/7/1041.ts", false);
      return 0;
    });
    auto finders_made = [&] {
      return on_loop([&] {
        return std::count_if(s.record.created.begin(), s.record.created.end(),
                             [](const auto& options) { return options.label == kFinderLabel; });
      });
    };
    const auto grace = window_shell::MirrorFailover::kQuietGrace + std::chrono::seconds(3);
    ASSERT_TRUE(eventually([&] { return finders_made() == 1; }, grace)) << "a search after the grace";
    auto hand_over = [&](const char* url, std::size_t replies) {
      const std::size_t from = s.operations().size();
      s.invoke("finder", "lumaro://localhost/index.html?failover",
               std::string(R"({"cmd":"open_site","args":{"url":")") + url + R"("}})");
      EXPECT_TRUE(eventually([&] { return s.replies.received.size() == replies; }));
      EXPECT_TRUE(eventually([&] { return !s.app->window(kFinderLabel).has_value(); }));
      auto operations = s.operations();
      return std::vector<std::string>(operations.begin() + static_cast<std::ptrdiff_t>(from), operations.end());
    };
    EXPECT_EQ(hand_over("http://a.test/tvz10/", 2), (std::vector<std::string>{"finder:close"}))
        << "the mirror itself answers its health check: the page stays";

    on_loop([&] {
      s.record.hooks->on_resource_load("main", "http://a.test/live/7/1042.ts", false);
      return 0;
    });
    // The search found the failing mirror once: 3 s before the next.
    ASSERT_TRUE(eventually([&] { return finders_made() == 2; }, window_shell::MirrorFailover::kFirstPause + grace));
    EXPECT_EQ(hand_over("http://b.test/tvz10/", 3),
              (std::vector<std::string>{"main:load http://b.test/tvz10/?ch=7", "finder:close"}));
    s.close("splash");
    s.close("main");
  });
  EXPECT_TRUE(shell.ended);
}

}  // namespace
}  // namespace lumaro
