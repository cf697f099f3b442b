#pragma once
// A window's first frame drawn natively, over its web view, until the page
// has painted its own: the window's background and an SVG image centred on
// it at the size the page gives it.
#include <gtk/gtk.h>
#include <librsvg/rsvg.h>

#include "window_shell/engine.h"
#include "window_shell/webkit/gobject_ptr.h"

namespace lumaro::window_shell::webkit {

class SplashCover {
 public:
  SplashCover(const Cover& cover, Rgba field);
  ~SplashCover();
  SplashCover(const SplashCover&) = delete;
  SplashCover& operator=(const SplashCover&) = delete;

  GtkWidget* widget() const { return area_.get(); }

 private:
  static gboolean on_draw(GtkWidget* area, cairo_t* cr, gpointer self);

  GObjectPtr<GtkWidget> area_;
  GObjectPtr<RsvgHandle> image_;  // none when the SVG does not parse: the field alone
  int image_size_;
  Rgba field_;
};

}  // namespace lumaro::window_shell::webkit
