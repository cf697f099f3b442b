/*
 * Runs the start sequence with fake steps and checks its exit status, its error output and which
 * steps it reached. The fakes count their calls into a `Calls` owned by the test, so the checks
 * after `start` can tell how far it went. A last test swaps in a construct step that measures the
 * stack of the thread it runs on.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>

#include "start_sequence.h"

namespace lumaro {
namespace {

struct Calls {
  int constructed = 0;
  int ran = 0;
  int shown = 0;  // first frames shown before the run
};

// The lambdas hold `calls` by reference and the flags by copy, so `calls` must outlive the
// returned steps.
StartSteps steps(Calls& calls, bool runtime, bool construct_fails, bool run_fails) {
  return {
      [runtime] { return runtime; },
      [&calls, construct_fails] {
        ++calls.constructed;
        if (construct_fails) throw std::runtime_error("broken configuration");
        return construct_configuration(built_in_page_bundle());
      },
      [&calls, run_fails](window_shell::Builder&, window_shell::Config config) -> Result {
        ++calls.ran;
        // Checked inside the run because the order matters: a count taken after `start` could not
        // tell whether the frame came before or after.
        EXPECT_EQ(calls.shown, 1);
        EXPECT_EQ(config.windows.size(), 1u);
        return run_fails ? Result::failure("no display") : Result(Done{});
      },
      [&calls](const window_shell::Config&) -> std::optional<window_shell::ShownFrame> {
        ++calls.shown;
        return std::nullopt;
      },
  };
}

TEST(StartSequence, ExitStatuses) {
  struct Case {
    bool runtime, construct_fails, run_fails;
    int status, constructed, ran;  // and as many first frames shown as runs
  };
  // A missing runtime and a normal end both give 0; the counters tell them apart, with 0
  // constructions against 1.
  const Case cases[] = {
      {false, false, false, 0, 0, 0},    // notice shown: nothing else happens
      {true, false, false, 0, 1, 1},     // the last window closed
      {true, true, false, 101, 1, 0},    // the configuration thread failed
      {true, false, true, 1, 1, 1},      // the application could not be built
  };
  for (const Case& c : cases) {
    Calls calls;
    testing::internal::CaptureStderr();
    int status = start(steps(calls, c.runtime, c.construct_fails, c.run_fails));
    std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(calls.constructed, c.constructed);
    EXPECT_EQ(calls.ran, c.ran);
    EXPECT_EQ(calls.shown, c.ran);
    if (c.status == 101) {
      EXPECT_EQ(diagnostics, "lumaro: constructing the generated configuration failed\n");
    }
    if (c.run_fails) {
      EXPECT_EQ(diagnostics, "error while running Lumaro application: no display\n");
    }
  }
}

TEST(StartSequence, ConfigurationIsBuiltOnAThreadWithALargeStack) {
  Calls calls;
  std::size_t stack = 0;
  auto custom = steps(calls, true, false, false);
  custom.construct_configuration = [&] {
    pthread_attr_t attributes;
    // Describes the calling thread, hence the one `start` chose for this step.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return construct_configuration(built_in_page_bundle());
  };
  EXPECT_EQ(start(custom), 0);
  // `stack` stays 0 if the step never ran, so that fails here too.
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

}  // namespace
}  // namespace lumaro
