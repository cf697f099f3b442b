#pragma once
// The shell's notices over a window, as GTK message dialogs: drawn by GTK,
// so they come up even when the page is dead or busy.
#include <gtk/gtk.h>

#include "window_shell/engine.h"
#include "window_shell/webkit/gobject_ptr.h"

namespace lumaro::window_shell::webkit {

// At most one notice; a new one, or take_down(), answers the last with nothing.
// A notice that goes with its window is not answered: the window is gone.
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
  static void on_destroyed(GtkWidget* dialog, gpointer self);
  void finish(std::optional<std::size_t> button);

  // Our own reference: GTK destroys the dialog with its window, and the
  // object must outlive that for as long as we point at it.
  GObjectPtr<GtkWidget> dialog_;
  NoticeAnswer answered_;
};

}  // namespace lumaro::window_shell::webkit
