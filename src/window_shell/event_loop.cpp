#include "window_shell/event_loop.h"

#include <glib.h>

namespace lumaro::window_shell {

struct EventLoop::Native {
  GMainLoop* loop;
};

EventLoop::EventLoop()
    : owner_(std::this_thread::get_id()), native_(new Native{g_main_loop_new(nullptr, FALSE)}) {}

EventLoop::~EventLoop() { g_main_loop_unref(native_->loop); }

void EventLoop::run() { g_main_loop_run(native_->loop); }

void EventLoop::quit() { g_main_loop_quit(native_->loop); }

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
  g_source_attach(source, g_main_loop_get_context(native_->loop));
  g_source_unref(source);
  return true;
}

void EventLoop::close() {
  {
    std::lock_guard lock(post_mutex_);
    closed_ = true;
  }
  GMainContext* context = g_main_loop_get_context(native_->loop);
  while (g_main_context_iteration(context, FALSE)) {
  }
}

std::string user_data_folder() { return g_get_user_data_dir(); }
std::string user_cache_folder() { return g_get_user_cache_dir(); }

}  // namespace lumaro::window_shell
