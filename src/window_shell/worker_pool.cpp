#include "window_shell/worker_pool.h"

#include <thread>

namespace lumaro::window_shell {

WorkerPool::WorkerPool(unsigned threads) : queue_(std::make_shared<Queue>()) {
  for (unsigned i = 0; i < threads; ++i) {
    std::thread([queue = queue_] {
      for (;;) {
        std::function<void()> task;
        {
          std::unique_lock lock(queue->mutex);
          queue->wake.wait(lock, [&] { return queue->stopping || !queue->tasks.empty(); });
          if (queue->stopping) return;
          task = std::move(queue->tasks.front());
          queue->tasks.pop_front();
        }
        task();
      }
    }).detach();
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
    queue_->tasks.clear();
  }
  queue_->wake.notify_all();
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
