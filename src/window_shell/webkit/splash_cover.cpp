#include "window_shell/webkit/splash_cover.h"

namespace lumaro::window_shell::webkit {
namespace {

// WebKitGTK zooms pages by the text scale (the screen's DPI over 96), so a
// CSS pixel is that many window pixels.
double page_zoom(GtkWidget* widget) {
  const double dpi = gdk_screen_get_resolution(gtk_widget_get_screen(widget));
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

}  // namespace

SplashCover::SplashCover(const Cover& cover, Rgba field)
    : area_(ref_sink(gtk_drawing_area_new())),
      image_(rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(cover.svg.data()),
                                       cover.svg.size(), nullptr)),
      image_size_(cover.image_size),
      field_(field) {
  g_signal_connect(area_.get(), "draw", G_CALLBACK(on_draw), this);
  gtk_widget_show(area_.get());
}

SplashCover::~SplashCover() {
  g_signal_handlers_disconnect_by_data(area_.get(), this);
  gtk_widget_destroy(area_.get());
}

// Vectors straight onto the window's surface: crisp at any window scale.
gboolean SplashCover::on_draw(GtkWidget* area, cairo_t* cr, gpointer data) {
  const auto* self = static_cast<SplashCover*>(data);
  cairo_set_source_rgba(cr, self->field_.red / 255.0, self->field_.green / 255.0,
                        self->field_.blue / 255.0, self->field_.alpha / 255.0);
  cairo_paint(cr);
  if (self->image_) {
    const double size = self->image_size_ * page_zoom(area);
    const RsvgRectangle place{(gtk_widget_get_allocated_width(area) - size) / 2,
                              (gtk_widget_get_allocated_height(area) - size) / 2, size, size};
    rsvg_handle_render_document(self->image_.get(), cr, &place, nullptr);
  }
  return TRUE;
}

}  // namespace lumaro::window_shell::webkit
