#pragma once
// The shell's notices over a window, as GTK message dialogs: drawn by GTK,
// so they come up even when the page is dead or busy.
#include <gtk/gtk.h>

#include "window_shell/engine.h"

namespace lumaro::window_shell::webkit {

// At most one notice; a new one, or take_down(), answers the last with nothing.
class NoticeDialog {
 public:
  NoticeDialog() = default;
  ~NoticeDialog() { take_down(); }
  NoticeDialog(const NoticeDialog&) = delete;
  NoticeDialog& operator=(const NoticeDialog&) = delete;

  void show(GtkWindow* parent, const Notice& notice, NoticeAnswer answered);
  void take_down();

 private:
  static void on_response(GtkDialog* dialog, gint response, gpointer self);
  void finish(std::optional<std::size_t> button);

  GtkWidget* dialog_ = nullptr;
  NoticeAnswer answered_;
};

}  // namespace lumaro::window_shell::webkit
