#pragma once
// Keeps the screen awake through the desktop's own means while asked to:
// the session's screen-saver service (org.freedesktop.ScreenSaver, which
// KDE, GNOME's settings daemon and the X screen savers offer) on X11 and
// Wayland, and on X11 the X server's own screen saver, suspended.
#include <gtk/gtk.h>

#include <string>

#include "window_shell/webkit/gobject_ptr.h"

namespace lumaro::window_shell::webkit {

class ScreenAwake {
 public:
  ScreenAwake(GtkWidget* window, std::string reason);
  ~ScreenAwake();  // lets the screen sleep again
  ScreenAwake(const ScreenAwake&) = delete;
  ScreenAwake& operator=(const ScreenAwake&) = delete;

  void keep(bool awake);

 private:
  static void on_inhibited(GObject* bus, GAsyncResult* result, gpointer self);
  void release_service();
  void suspend_x_screen_saver(bool suspend);

  GtkWidget* window_;
  std::string reason_;
  bool wanted_ = false;
  bool asking_ = false;   // an Inhibit call is on its way
  guint32 cookie_ = 0;    // the service's, while it holds our inhibit
  bool x_suspended_ = false;
  GObjectPtr<GDBusConnection> bus_;  // the session bus, once asked; none without one
  GObjectPtr<GCancellable> calls_;
};

}  // namespace lumaro::window_shell::webkit
