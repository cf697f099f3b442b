#pragma once
// The event loop on the main thread, and the one way other threads hand it work.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include <glib.h>

namespace lumaro::window_shell {

class EventLoop {
 public:
  // Binds to the calling thread and GLib's default main context, where GTK
  // delivers its events too.
  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  void run();   // until quit()
  void quit();  // from any thread

  bool is_loop_thread() const { return std::this_thread::get_id() == owner_; }

  // Queues `task` behind everything already queued; tasks run in order.
  // Returns false once the loop has closed, when the task is dropped.
  bool post(std::function<void()> task);

  // Runs `task` at once on the loop thread, otherwise queues it.
  bool run_or_post(std::function<void()> task);

  // After run() has returned: refuse new tasks and run the queued ones, so
  // that nobody waits for an answer that never comes.
  void close();
  bool closed() const { return closed_.load(); }

 private:
  std::thread::id owner_;
  GMainLoop* loop_;
  std::mutex post_mutex_;
  std::atomic<bool> closed_{false};
};

}  // namespace lumaro::window_shell
