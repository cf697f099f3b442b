/*
 * Checks on_page_load, which counts the main window's finished loads and picks the action from
 * that count: the first asks for a reload, later ones reveal the window. One test walks a single
 * course in order, the other calls it from many threads at once.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "enum_printers.h"
#include "load_supervisor.h"

namespace lumaro {
namespace {

using window_shell::PageLoadKind;

TEST(LoadSupervisor, DecisionsOverATypicalCourse) {
  struct Step {
    std::string_view label;
    PageLoadKind kind;
    LoadAction expected;
  };
  // The rows share one counter, so each expectation depends on the rows before it.
  const Step course[] = {
      {"splash", PageLoadKind::Started, LoadAction::None},
      {"splash", PageLoadKind::Finished, LoadAction::None},  // the splash never counts
      {"main", PageLoadKind::Started, LoadAction::None},
      {"main", PageLoadKind::Finished, LoadAction::Reload},
      {"main", PageLoadKind::Started, LoadAction::None},
      {"main", PageLoadKind::Finished, LoadAction::Reveal},
      {"Main", PageLoadKind::Finished, LoadAction::None},  // labels compare exactly
      {"main ", PageLoadKind::Finished, LoadAction::None},
      {"main", PageLoadKind::Finished, LoadAction::Reveal},  // every later load reveals again
  };
  LoadCounter counter{0};
  for (const Step& step : course) {
    EXPECT_EQ(on_page_load(counter, step.label, step.kind), step.expected) << step.label;
  }
  // Only three rows are finished loads labelled exactly "main"; the others must leave the counter
  // alone.
  EXPECT_EQ(counter.load(), 3u);
}

TEST(LoadSupervisor, ConcurrentFinishedLoadsAreCountedOnceEach) {
  LoadCounter counter{0};
  std::atomic<int> reloads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        if (on_page_load(counter, "main", PageLoadKind::Finished) == LoadAction::Reload) ++reloads;
      }
    });
  }
  // The threads hold references to the locals, so all must end before the totals are read. 8
  // threads with 1000 loads make 8000; a lost increment would give fewer, and two threads seeing
  // the same first count would both reload.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter.load(), 8000u);
  EXPECT_EQ(reloads.load(), 1);
}

}  // namespace
}  // namespace lumaro
