#pragma once
// The GTK side of a top-level window without its web view: the frame, its
// background and size, the overlay the view goes in, and the window's first
// frame over it. Built into the program and into the engine module alike:
// the program builds the splash's frame and puts its first frame on screen
// before it opens the module (which takes 50-150 ms), and the backend then
// builds the window into that frame.
#include <functional>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "window_shell/css_color.h"
#include "window_shell/engine.h"
#include "window_shell/webkit/first_frame.h"
#include "window_shell/webkit/gobject_ptr.h"

namespace lumaro::window_shell::webkit {

// GTK with the application's name (the desktop matches windows to the
// application by it), once; again is harmless. False without a display.
bool start_gtk(const std::string& application_id);

// Whether a window with these options draws its first frame itself.
bool has_own_first_frame(const EngineWindowOptions& options);

// Whether the program shows such a window's frame before the engine exists:
// a visible frameless one (the splash), whose frame needs nothing of the
// backend's.
bool shows_before_engine(const EngineWindowOptions& options);

class WindowFrame {
 public:
  // Everything but a decorated window's title bar and the icon.
  explicit WindowFrame(const EngineWindowOptions& options);
  // Closes the native window if it is still open.
  ~WindowFrame();
  WindowFrame(const WindowFrame&) = delete;
  WindowFrame& operator=(const WindowFrame&) = delete;

  GtkWindow* window() const { return window_.get(); }
  GtkWidget* widget() const { return GTK_WIDGET(window_.get()); }
  GtkOverlay* overlay() const { return overlay_; }
  std::unique_ptr<FirstFrame>& first_frame() { return first_frame_; }
  bool destroyed() const { return destroyed_; }

  // Called once when the native window is destroyed (the user closed it);
  // at once if that has already happened.
  void when_destroyed(std::function<void()> destroyed);

  // Shows the window and runs the loop until its first frame has been drawn
  // (at start nothing else is queued on it), for at most half a second.
  void show_first_frame_now();

 private:
  static void on_destroy(GtkWidget*, gpointer self);

  GObjectPtr<GtkWindow> window_;
  GtkOverlay* overlay_;  // the window's child: the view, and a first frame over it
  std::unique_ptr<FirstFrame> first_frame_;  // over the view until its page has painted
  bool destroyed_ = false;
  std::function<void()> on_destroyed_;
};

// Applies a style sheet to one widget.
void apply_css(GtkWidget* widget, const std::string& css);

}  // namespace lumaro::window_shell::webkit
