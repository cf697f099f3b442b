/*
 * Runs the shell's tasks on a GLib main loop over the default context. Tasks become sources
 * attached to that context, so they are dispatched between GTK's own events. post_mutex_ orders
 * posting against close(), which destroys the waiting timers and then runs what is still queued.
 */
#include "window_shell/event_loop.h"

#include <glib.h>

#include <set>

namespace lumaro::window_shell {

struct EventLoop::Native {
  GMainLoop* loop;
  // Borrowed pointers: the context holds the reference, so a timer leaves the set before its
  // source goes, or close() would destroy a dangling one.
  std::set<GSource*> timers;  // waiting; under post_mutex_
};

EventLoop::EventLoop()
    : owner_(std::this_thread::get_id()), native_(new Native{g_main_loop_new(nullptr, FALSE), {}}) {}

EventLoop::~EventLoop() { g_main_loop_unref(native_->loop); }

void EventLoop::run() { g_main_loop_run(native_->loop); }

void EventLoop::quit() { g_main_loop_quit(native_->loop); }

bool EventLoop::post(std::function<void()> task) {
  // Held through the attach, so a task that finds the loop open is queued before close() starts
  // draining.
  std::lock_guard lock(post_mutex_);
  if (closed_) return false;
  // An idle source per task: sources of one priority are dispatched in the
  // order they were attached, which keeps show, focus and close in order.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_loop_get_context(native_->loop));
  g_source_unref(source);
  return true;
}

bool EventLoop::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  std::lock_guard lock(post_mutex_);
  if (closed_) return false;
  struct Timer {
    EventLoop* loop;
    GSource* source;
    std::function<void()> task;
  };
  GSource* source = g_timeout_source_new(static_cast<guint>(delay.count()));
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* timer = static_cast<Timer*>(data);
        {
          // Released before the task runs, since the task may post again and the mutex is not
          // recursive.
          std::lock_guard lock(timer->loop->post_mutex_);
          timer->loop->native_->timers.erase(timer->source);
        }
        timer->task();
        return G_SOURCE_REMOVE;
      },
      new Timer{this, source, std::move(task)}, [](gpointer data) { delete static_cast<Timer*>(data); });
  native_->timers.insert(source);
  g_source_attach(source, g_main_loop_get_context(native_->loop));
  g_source_unref(source);  // the context holds it until it fires or is destroyed
  return true;
}

void EventLoop::close() {
  std::set<GSource*> waiting;
  {
    std::lock_guard lock(post_mutex_);
    closed_ = true;
    waiting.swap(native_->timers);
  }
  // Outside the lock, because destroying a source deletes its task, whose captures may run code
  // that posts.
  for (GSource* timer : waiting) g_source_destroy(timer);
  GMainContext* context = g_main_loop_get_context(native_->loop);
  while (g_main_context_iteration(context, FALSE)) {
  }
}

std::string user_data_folder() { return g_get_user_data_dir(); }
std::string user_cache_folder() { return g_get_user_cache_dir(); }
// GLib's list always includes "C", so there is a first entry even when no locale is set.
std::string user_language() { return g_get_language_names()[0]; }

}  // namespace lumaro::window_shell
