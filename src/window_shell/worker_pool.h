#pragma once
// A small pool of worker threads: the asynchronous runtime for command bodies.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace lumaro::window_shell {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();  // lets running tasks finish; queued ones are dropped
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void spawn(std::function<void()> task);

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
  };
  // Workers are detached and share the queue, so the pool may go away (or
  // the process end) while a task still runs.
  std::shared_ptr<Queue> queue_;
};

}  // namespace lumaro::window_shell
