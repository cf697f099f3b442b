#include "window_shell/webkit/first_frame.h"

#include <utility>

namespace lumaro::window_shell::webkit {
namespace {

// Far longer than an accelerated view takes to receive a frame it has
// already rendered; short enough that a still page's change (the codec
// notice) is not kept from the user.
constexpr guint kGraceMs = 200;

}  // namespace

FirstFrame::FirstFrame() : area_(ref_sink(gtk_drawing_area_new())) {
  g_signal_connect(area_.get(), "draw", G_CALLBACK(on_draw), this);
  gtk_widget_show(area_.get());
}

FirstFrame::FirstFrame(const Cover& cover, Rgba field) : FirstFrame() {
  image_.reset(rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(cover.svg.data()),
                                         cover.svg.size(), nullptr));
  image_size_ = cover.image_size;
  field_ = field;
}

FirstFrame::FirstFrame(CairoSurface snapshot) : FirstFrame() { snapshot_ = std::move(snapshot); }

FirstFrame::~FirstFrame() {
  if (grace_) g_source_remove(grace_);
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  if (clock_) g_signal_handlers_disconnect_by_data(clock_.get(), this);
  g_signal_handlers_disconnect_by_data(area_.get(), this);
  gtk_widget_destroy(area_.get());
}

void FirstFrame::place_over(GtkOverlay* overlay) {
  gtk_overlay_add_overlay(overlay, area_.get());
  gtk_overlay_set_overlay_pass_through(overlay, area_.get(), TRUE);
}

// With the software renderer the view holds the page's frame by the time the
// page reports it; an accelerated view may take one more frame to receive it,
// and draws again when it does. Lifted at the end of that frame, never inside
// a draw.
void FirstFrame::when_drawn(GtkWidget* view, std::function<void()> drawn) {
  view_ = view;
  drawn_ = std::move(drawn);
  g_signal_connect_after(view, "draw", G_CALLBACK(on_view_drawn), this);
  grace_ = g_timeout_add(kGraceMs, on_grace_over, this);
}

gboolean FirstFrame::on_view_drawn(GtkWidget* view, cairo_t*, gpointer data) {
  auto* self = static_cast<FirstFrame*>(data);
  g_signal_handlers_disconnect_by_data(view, self);
  self->view_ = nullptr;
  if (GdkFrameClock* clock = gtk_widget_get_frame_clock(view)) {
    self->clock_ = add_ref(clock);
    g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), self);
  }
  return FALSE;
}

void FirstFrame::on_after_paint(GdkFrameClock* clock, gpointer data) {
  auto* self = static_cast<FirstFrame*>(data);
  g_signal_handlers_disconnect_by_data(clock, self);
  self->clock_.reset();  // the signal holds its own reference while it runs
  self->finish();
}

gboolean FirstFrame::on_grace_over(gpointer data) {
  auto* self = static_cast<FirstFrame*>(data);
  self->grace_ = 0;
  self->finish();
  return G_SOURCE_REMOVE;
}

void FirstFrame::finish() {
  if (grace_) g_source_remove(std::exchange(grace_, 0));
  if (view_) g_signal_handlers_disconnect_by_data(std::exchange(view_, nullptr), this);
  if (clock_) g_signal_handlers_disconnect_by_data(clock_.get(), this);
  clock_.reset();
  if (auto drawn = std::exchange(drawn_, nullptr)) drawn();  // may delete this
}

// Vectors straight onto the window's surface: crisp at any window scale.
gboolean FirstFrame::on_draw(GtkWidget* area, cairo_t* cr, gpointer data) {
  auto* self = static_cast<FirstFrame*>(data);
  self->has_drawn_ = true;
  if (self->snapshot_) {
    // The engine's snapshot has device pixels but no device scale.
    const double scale = 1.0 / gtk_widget_get_scale_factor(area);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, self->snapshot_.get(), 0, 0);
    cairo_paint(cr);
    return TRUE;
  }
  cairo_set_source_rgba(cr, self->field_.red / 255.0, self->field_.green / 255.0,
                        self->field_.blue / 255.0, self->field_.alpha / 255.0);
  cairo_paint(cr);
  if (self->image_) {
    const double size = self->image_size_;
    const RsvgRectangle place{(gtk_widget_get_allocated_width(area) - size) / 2,
                              (gtk_widget_get_allocated_height(area) - size) / 2, size, size};
    rsvg_handle_render_document(self->image_.get(), cr, &place, nullptr);
  }
  return TRUE;
}

}  // namespace lumaro::window_shell::webkit
