#include "window_shell/worker_pool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <string>

namespace lumaro::window_shell {
namespace {

// The threads of this process, as the kernel counts them.
int threads_now() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

TEST(WorkerPool, IdleWorkersAreGoneWithThePoolAndARunningTaskIsLetFinish) {
  const int before = threads_now();
  std::promise<void> started;
  std::promise<void> release;
  std::promise<void> finished;
  {
    WorkerPool pool(3);
    EXPECT_EQ(threads_now(), before + 3);
    pool.spawn([&] {
      started.set_value();
      release.get_future().wait();
      finished.set_value();
    });
    started.get_future().wait();
  }  // returns while the first task still runs
  // The two idle workers were joined; the busy one is still there.
  EXPECT_LE(threads_now(), before + 1);
  release.set_value();
  finished.get_future().wait();
}

}  // namespace
}  // namespace lumaro::window_shell
