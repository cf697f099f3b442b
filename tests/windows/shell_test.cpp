// The window shell's Windows pieces: the message-loop hand-off, the user's
// folders, domain names, and a start that stops where the backend is missing.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "start_sequence.h"
#include "window_shell/engine.h"
#include "window_shell/event_loop.h"
#include "window_shell/url.h"

namespace lumaro {
namespace {

using window_shell::EventLoop;

TEST(WindowsEventLoop, RunsTasksFromOtherThreadsInOrderOnItsOwnThread) {
  EventLoop loop;
  const std::thread::id loop_thread = std::this_thread::get_id();
  std::vector<int> ran;
  std::atomic<bool> all_on_loop_thread = true;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) {
      EXPECT_TRUE(loop.post([&, i] {
        if (std::this_thread::get_id() != loop_thread) all_on_loop_thread = false;
        ran.push_back(i);
      }));
    }
    loop.quit();  // behind the tasks: they all run first
  });
  loop.run();
  poster.join();
  ASSERT_EQ(ran.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[i], i);
  EXPECT_TRUE(all_on_loop_thread);
}

TEST(WindowsEventLoop, RunOrPostRunsAtOnceOnTheLoopThread) {
  EventLoop loop;
  bool ran = false;
  EXPECT_TRUE(loop.run_or_post([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

TEST(WindowsEventLoop, CloseRunsWhatIsQueuedAndRefusesTheRest) {
  // After run() has returned nobody may be left waiting for a task.
  EventLoop loop;
  int ran = 0;
  std::thread([&] {
    loop.post([&] { ++ran; });
    loop.post([&] { ++ran; });
  }).join();
  loop.close();
  EXPECT_EQ(ran, 2);
  EXPECT_TRUE(loop.closed());
  EXPECT_FALSE(loop.post([&] { ++ran; }));
  EXPECT_FALSE(loop.run_or_post([&] { ++ran; }));
  EXPECT_EQ(ran, 2);
}

TEST(WindowsEventLoop, TasksStillRunInsideAModalLoop) {
  // A message box, or a window being moved, runs a loop of its own; a task
  // posted meanwhile must not wait for it to end (or be lost).
  EventLoop loop;
  bool inner_ran = false;
  loop.post([&] {
    std::thread([&] { loop.post([&] { inner_ran = true; PostQuitMessage(0); }); }).join();
    MSG message;  // a nested loop, as DialogBox and MessageBox run one
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    loop.quit();
  });
  loop.run();
  EXPECT_TRUE(inner_ran);
}

TEST(WindowsEventLoop, DelayedTasksRunAfterTheirDelayAndCloseDropsTheWaitingOnes) {
  using std::chrono::milliseconds;
  using Clock = std::chrono::steady_clock;
  EventLoop loop;
  const auto start = Clock::now();
  std::vector<std::pair<int, Clock::duration>> ran;
  std::thread([&] {
    EXPECT_TRUE(loop.post_after(milliseconds(150), [&] {
      ran.emplace_back(150, Clock::now() - start);
      loop.quit();
    }));
    EXPECT_TRUE(loop.post_after(milliseconds(50), [&] { ran.emplace_back(50, Clock::now() - start); }));
    EXPECT_TRUE(loop.post_after(milliseconds(60'000), [&] { ran.emplace_back(60'000, Clock::now() - start); }));
  }).join();
  loop.run();
  // In the order of their delays, not before them (give or take the
  // system timer's 16 ms tick).
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0].first, 50);
  EXPECT_GE(ran[0].second, milliseconds(50 - 16));
  EXPECT_EQ(ran[1].first, 150);
  EXPECT_GE(ran[1].second, milliseconds(150 - 16));
  loop.close();  // the minute-long one is dropped unrun, and no more are taken
  EXPECT_EQ(ran.size(), 2u);
  EXPECT_FALSE(loop.post_after(milliseconds(1), [] {}));
}

TEST(WindowsShell, ProfileFoldersAreTheUsersLocalApplicationData) {
  const std::string data = window_shell::user_data_folder();
  ASSERT_FALSE(data.empty());
  EXPECT_TRUE(data.ends_with("\\AppData\\Local")) << data;
  EXPECT_NE(GetFileAttributesA(data.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(window_shell::user_cache_folder(), data);
}

// The URL tests' domain rows as Windows answers them; the one difference:
// a deviation character is refused instead of kept.
TEST(WindowsShell, InternationalDomainNamesGoThroughTheSystem) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"http://\xC3\xBC.com/", "http://xn--tda.com/"},
      {"http://\xC3\x9C" "BER.de/", "http://xn--ber-goa.de/"},
      {"http://XN--TDA.COM/", "http://xn--tda.com/"},
      {"http://%C3%BC.com/", "http://xn--tda.com/"},
      {"http://-x.ab--c.\xC3\xBC/", "http://-x.ab--c.xn--tda/"},
      {"http://\xE2\x99\xA5.example/", "http://xn--g6h.example/"},
      {"http://xn--a.com/", "invalid international domain name"},
      {"http://fa\xC3\x9F.de/", "invalid international domain name"},
  };
  for (const auto& [input, expected] : cases) {
    const auto url = window_shell::parse_url(input);
    EXPECT_EQ(url ? url->href() : url.error(), expected) << input;
  }
}

TEST(WindowsShell, TheEngineNeedsALoaderThatCreatesEnvironments) {
  // No WebView2Loader.dll lies beside the test program.
  auto engine = window_shell::open_engine();
  ASSERT_TRUE(engine);
  window_shell::EngineSettings settings;
  class NoHooks : public window_shell::EngineHooks {
    window_shell::SchemeResponse serve_scheme(std::string_view, std::string_view) override { return {}; }
    void on_bridge_message(std::string_view, std::string_view, std::optional<std::string_view>,
                           std::unique_ptr<window_shell::BridgeReply>) override {}
    void on_page_load(std::string_view, std::string_view, window_shell::PageLoadKind) override {}
    std::optional<std::string> offer_download(std::string_view, std::string_view,
                                              window_shell::DownloadCause) override {
      return {};
    }
    void on_download_declined(std::string_view) override {}
    void on_user_input(std::string_view) override {}
    void on_web_process_terminated(std::string_view) override {}
    bool admit_navigation(std::string_view, std::string_view) override { return true; }
    bool on_load_failed(std::string_view, std::string_view, window_shell::LoadFailure) override { return false; }
    void on_responsiveness(std::string_view, bool) override {}
    void on_window_destroyed(std::string_view) override {}
  } hooks;
  const Result started = (*engine)->start(settings, hooks);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "the WebView2 loader cannot create an environment");
}

TEST(WindowsStartSequence, ConfigurationThreadHasAnEightMebibyteStack) {
  // Windows gives new threads the executable's default (1 or 2 MiB) unless
  // asked; the reservation is what a deep construction can use.
  ULONG_PTR low = 0, high = 0;
  StartSteps steps;
  steps.check_runtime = [] { return true; };
  steps.construct_configuration = [&] {
    GetCurrentThreadStackLimits(&low, &high);
    return construct_configuration(built_in_page_bundle());
  };
  steps.run = [](window_shell::Builder&, window_shell::Config) -> Result { return Done{}; };
  EXPECT_EQ(start(steps), 0);
  EXPECT_GE(high - low, 8u * 1024 * 1024);
}

TEST(WindowsStartSequence, WithoutAnEnvironmentTheStartFails) {
  StartSteps steps;
  steps.check_runtime = [] { return true; };
  testing::internal::CaptureStderr();
  const int status = start(steps);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "error while running Lumaro application: the WebView2 loader cannot create an environment\n");
  EXPECT_EQ(status, kStartFailed);
}

}  // namespace
}  // namespace lumaro
