/*
 * Runs tasks on a fixed set of threads that share one queue, first in, first out. A single mutex
 * guards the tasks, the busy flags and the stopping flag, and is released while a task runs, so
 * tasks can overlap.
 */
#include "window_shell/worker_pool.h"

namespace lumaro::window_shell {

WorkerPool::WorkerPool(unsigned threads) : queue_(std::make_shared<Queue>()) {
  queue_->busy.assign(threads, false);
  for (unsigned i = 0; i < threads; ++i) {
    // The worker captures the queue and its index, not the pool, so a detached one touches no
    // destroyed member.
    workers_.emplace_back([queue = queue_, i] {
      std::unique_lock lock(queue->mutex);
      for (;;) {
        queue->wake.wait(lock, [&] { return queue->stopping || !queue->tasks.empty(); });
        if (queue->stopping) return;
        std::function<void()> task = std::move(queue->tasks.front());
        queue->tasks.pop_front();
        queue->busy[i] = true;
        lock.unlock();
        task();
        task = nullptr;  // what it holds goes before the worker waits again
        lock.lock();
        queue->busy[i] = false;
      }
    });
  }
}

WorkerPool::~WorkerPool() {
  std::vector<bool> busy;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
    queue_->tasks.clear();
    // Copied under the lock that sets stopping: a worker marks itself busy before it unlocks, so
    // one marked idle here returns without taking a task and its join is short.
    busy = queue_->busy;
  }
  queue_->wake.notify_all();
  // A worker idle now stays idle: nothing is queued any more.
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    if (busy[i]) {
      workers_[i].detach();
    } else {
      workers_[i].join();
    }
  }
}

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->stopping) return;
    queue_->tasks.push_back(std::move(task));
  }
  queue_->wake.notify_one();
}

}  // namespace lumaro::window_shell
