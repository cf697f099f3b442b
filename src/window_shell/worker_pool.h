#pragma once
// A small pool of worker threads: the asynchronous runtime for command bodies.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumaro::window_shell {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  // Queued tasks are dropped. Idle workers are joined, so none is still
  // waking up while the process ends (under MinGW that crashed the exit of
  // a failed start); a worker inside a task is let go and ends after it.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void spawn(std::function<void()> task);

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    std::vector<bool> busy;  // per worker: inside a task
    bool stopping = false;
  };
  // Shared with the workers, so one let go outlives the pool.
  std::shared_ptr<Queue> queue_;
  std::vector<std::thread> workers_;
};

}  // namespace lumaro::window_shell
