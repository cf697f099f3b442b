#pragma once
// The event loop on the main thread, and the one way other threads hand it work.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

  // Runs `task` on the loop once `delay` has passed. Returns false once the
  // loop has closed; a task still waiting then is dropped unrun.
  bool post_after(std::chrono::milliseconds delay, std::function<void()> task);

  // Runs `task` at once on the loop thread, otherwise queues it.
  bool run_or_post(std::function<void()> task) {
    if (is_loop_thread() && !closed_) {
      task();
      return true;
    }
    return post(std::move(task));
  }

  // After run() has returned: refuse new tasks and run the queued ones, so
  // that nobody waits for an answer that never comes.
  void close();
  bool closed() const { return closed_.load(); }

 private:
  struct Native;  // GLib's main loop; on Windows, the thread's message loop
  std::thread::id owner_;
  std::unique_ptr<Native> native_;
  std::mutex post_mutex_;
  std::atomic<bool> closed_{false};
};

// Where the engine keeps the profile and the cache of every window: the
// user's data and cache folders (XDG on Linux, local application data on
// Windows).
std::string user_data_folder();
std::string user_cache_folder();

// The language of the user's interface as a locale or language tag
// ("de_AT.UTF-8", "pt-BR"), for the shell's own notices.
std::string user_language();

}  // namespace lumaro::window_shell
