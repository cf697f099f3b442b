/*
 * Turns one wish, awake or not, into two separate holds: the X screen saver is suspended on the
 * spot, while the session service is asked asynchronously and answers with a cookie that ends its
 * inhibit. keep() acts only when the wish changes, and on_inhibited() compares the late answer
 * with the wish as it then stands.
 */
#include "window_shell/webkit/screen_awake.h"

#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>

#include <utility>

namespace lumaro::window_shell::webkit {
namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr int kReleaseTimeoutMs = 500;

}  // namespace

ScreenAwake::ScreenAwake(GtkWidget* window, std::string reason)
    : window_(window), reason_(std::move(reason)), calls_(g_cancellable_new()) {}

ScreenAwake::~ScreenAwake() {
  // Before anything else, so that a pending reply ends as cancelled and leaves this object alone.
  g_cancellable_cancel(calls_.get());
  keep(false);
}

void ScreenAwake::keep(bool awake) {
  if (awake == wanted_) return;
  wanted_ = awake;
  suspend_x_screen_saver(awake);
  if (!awake) {
    release_service();
    return;
  }
  if (!bus_) bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  // One request at a time: on, off, on during a pending Inhibit sends no second one, and its reply
  // finds the screen wanted awake and keeps the cookie.
  if (!bus_ || asking_ || cookie_) return;
  asking_ = true;
  g_dbus_connection_call(bus_.get(), kService, kPath, kService, "Inhibit",
                         g_variant_new("(ss)", g_get_application_name(), reason_.c_str()),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, calls_.get(),
                         on_inhibited, this);
}

void ScreenAwake::on_inhibited(GObject* bus, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (!reply) {
    // Cancelled with us (then `data` is gone), or no such service here.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    if (!cancelled) static_cast<ScreenAwake*>(data)->asking_ = false;
    return;
  }
  auto* self = static_cast<ScreenAwake*>(data);
  self->asking_ = false;
  g_variant_get(reply, "(u)", &self->cookie_);
  g_variant_unref(reply);
  if (!self->wanted_) self->release_service();  // paused while we asked
}

// Answered before the window goes, so the inhibit never outlives it.
void ScreenAwake::release_service() {
  if (!cookie_ || !bus_) return;
  // The cookie is zeroed before the call, so a failed UnInhibit is not repeated; the wait blocks
  // for at most 500 ms.
  GVariant* reply = g_dbus_connection_call_sync(
      bus_.get(), kService, kPath, kService, "UnInhibit", g_variant_new("(u)", std::exchange(cookie_, 0)),
      nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kReleaseTimeoutMs, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

void ScreenAwake::suspend_x_screen_saver(bool suspend) {
  // The X server counts suspensions per client, so each one must be matched by exactly one resume.
  if (suspend == x_suspended_) return;
  GdkDisplay* display = gtk_widget_get_display(window_);
  if (!GDK_IS_X11_DISPLAY(display)) return;
  int event_base = 0;
  int error_base = 0;
  Display* x = gdk_x11_display_get_xdisplay(display);
  if (!XScreenSaverQueryExtension(x, &event_base, &error_base)) return;
  XScreenSaverSuspend(x, suspend ? True : False);
  // Otherwise the request could sit in Xlib's buffer.
  XFlush(x);
  x_suspended_ = suspend;
}

}  // namespace lumaro::window_shell::webkit
