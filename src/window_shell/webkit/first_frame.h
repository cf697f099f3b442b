#pragma once
// A window's first frame drawn natively, over its web view, until the page
// has painted its own: the window's background with an SVG image centred on
// it at the size the page gives it (the splash), or a snapshot of the page
// taken while the window was hidden (a window shown after loading hidden).
#include <functional>

#include <gtk/gtk.h>
#include <librsvg/rsvg.h>

#include "window_shell/engine.h"
#include "window_shell/webkit/gobject_ptr.h"

namespace lumaro::window_shell::webkit {

using CairoSurface = BoxedPtr<cairo_surface_t, cairo_surface_destroy>;

class FirstFrame {
 public:
  FirstFrame(const Cover& cover, Rgba field);
  explicit FirstFrame(CairoSurface snapshot);
  ~FirstFrame();
  FirstFrame(const FirstFrame&) = delete;
  FirstFrame& operator=(const FirstFrame&) = delete;

  // Over the view in `overlay`; input goes through to the view.
  void place_over(GtkOverlay* overlay);
  // Calls `drawn` once `view` has drawn itself again and that frame is done,
  // or after a short grace when it does not draw again (a still page).
  void when_drawn(GtkWidget* view, std::function<void()> drawn);
  bool has_drawn() const { return has_drawn_; }

 private:
  FirstFrame();
  static gboolean on_draw(GtkWidget* area, cairo_t* cr, gpointer self);
  static gboolean on_view_drawn(GtkWidget* view, cairo_t*, gpointer self);
  static void on_after_paint(GdkFrameClock* clock, gpointer self);
  static gboolean on_grace_over(gpointer self);
  void finish();

  GObjectPtr<GtkWidget> area_;
  GObjectPtr<RsvgHandle> image_;  // the splash's; none when the SVG does not parse
  int image_size_ = 0;
  Rgba field_{};
  CairoSurface snapshot_;
  GtkWidget* view_ = nullptr;       // watched for its next draw
  GObjectPtr<GdkFrameClock> clock_;  // the frame that draw is part of; held, as the window may go first
  guint grace_ = 0;                 // the timeout, while it runs
  bool has_drawn_ = false;
  std::function<void()> drawn_;
};

}  // namespace lumaro::window_shell::webkit
