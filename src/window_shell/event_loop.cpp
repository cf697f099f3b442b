#include "window_shell/event_loop.h"

#include <memory>

namespace lumaro::window_shell {

EventLoop::EventLoop()
    : owner_(std::this_thread::get_id()), loop_(g_main_loop_new(nullptr, FALSE)) {}

EventLoop::~EventLoop() { g_main_loop_unref(loop_); }

void EventLoop::run() { g_main_loop_run(loop_); }

void EventLoop::quit() { g_main_loop_quit(loop_); }

bool EventLoop::post(std::function<void()> task) {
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
  g_source_attach(source, g_main_loop_get_context(loop_));
  g_source_unref(source);
  return true;
}

bool EventLoop::run_or_post(std::function<void()> task) {
  if (is_loop_thread() && !closed_) {
    task();
    return true;
  }
  return post(std::move(task));
}

void EventLoop::close() {
  {
    std::lock_guard lock(post_mutex_);
    closed_ = true;
  }
  GMainContext* context = g_main_loop_get_context(loop_);
  while (g_main_context_iteration(context, FALSE)) {
  }
}

}  // namespace lumaro::window_shell
