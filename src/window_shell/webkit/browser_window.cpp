#include "window_shell/webkit/browser_window.h"

#include <gdk/gdkx.h>

#include <cstdio>

namespace lumaro::window_shell::webkit {
namespace {

using ChildList = BoxedPtr<GList, g_list_free>;

// The title bar's labels and buttons are its descendants: each takes the text
// colour itself.
void apply_css_to_tree(GtkWidget* widget, const std::string& css) {
  apply_css(widget, css);
  if (!GTK_IS_CONTAINER(widget)) return;
  const ChildList children(gtk_container_get_children(GTK_CONTAINER(widget)));
  for (GList* child = children.get(); child; child = child->next) {
    apply_css_to_tree(GTK_WIDGET(child->data), css);
  }
}

}  // namespace

BrowserWindow::BrowserWindow(const EngineWindowOptions& options, const ViewContext& context,
                             GdkPixbuf* icon)
    : label_(options.label),
      hooks_(context.hooks),
      frame_(options.shown_frame ? std::unique_ptr<WindowFrame>(
                                       reinterpret_cast<WindowFrame*>(options.shown_frame))
                                 : std::make_unique<WindowFrame>(options)) {
  if (icon) gtk_window_set_icon(frame_->window(), icon);
  if (options.decorated) add_title_bar(options.title);  // never a shown frame's
  frame_->when_destroyed([this] {
    destroyed_ = true;
    hooks_.on_window_destroyed(label_);
  });
  if (destroyed_) return;  // closed before the engine was opened
  if (frame_->first_frame() && options.visible && !options.shown_frame) {
    frame_->show_first_frame_now();
    if (destroyed_) return;  // closed meanwhile
  }

  view_ = std::make_unique<BrowserView>(options, context);
  gtk_container_add(GTK_CONTAINER(frame_->overlay()), view_->widget());
  if (frame_->first_frame()) lift_first_frame_once_painted();
  view_->load(options.url);
  if (options.visible) gtk_widget_show(frame());
}

// The native window goes before the view in it.
BrowserWindow::~BrowserWindow() { frame_.reset(); }

// A window that loaded hidden shows the page as it last loaded until the
// engine has painted it on screen, never its own empty background.
void BrowserWindow::show() {
  if (destroyed_) return;
  if (!gtk_widget_get_visible(frame()) && !frame_->first_frame()) {
    if (CairoSurface page = view_->take_hidden_frame()) {
      frame_->first_frame() = std::make_unique<FirstFrame>(std::move(page));
      frame_->first_frame()->place_over(frame_->overlay());
      lift_first_frame_once_painted();
    }
  }
  gtk_widget_show(frame());
}

void BrowserWindow::hide() {
  if (!destroyed_) gtk_widget_hide(frame());
}

void BrowserWindow::set_focus() {
  if (destroyed_ || !gtk_widget_get_visible(frame())) return;
  GdkWindow* native = gtk_widget_get_window(frame());
  if (!native) return;
  if (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) return;
  // With the X server's time, focus-stealing prevention lets it through.
  const guint32 time = GDK_IS_X11_WINDOW(native) ? gdk_x11_get_server_time(native) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(frame_->window(), time);
}

void BrowserWindow::request_close() {
  if (!destroyed_) gtk_window_close(frame_->window());
}

bool BrowserWindow::is_visible() const { return !destroyed_ && gtk_widget_get_visible(frame()); }

void BrowserWindow::evaluate_script(const std::string& script) {
  if (!destroyed_) view_->evaluate_script(script);
}

std::string BrowserWindow::committed_address() const {
  return destroyed_ ? std::string() : view_->committed_address();
}

void BrowserWindow::load(const std::string& address) {
  if (!destroyed_) view_->load(address);
}

void BrowserWindow::show_own_page(const std::string& html) {
  if (!destroyed_) view_->show_own_page(html);
}

std::optional<std::uintptr_t> BrowserWindow::native_handle() {
  if (destroyed_) return std::nullopt;
  gtk_widget_realize(frame());
  GdkWindow* native = gtk_widget_get_window(frame());
  if (!native || !GDK_IS_X11_WINDOW(native)) return std::nullopt;
  return static_cast<std::uintptr_t>(gdk_x11_window_get_xid(native));
}

void BrowserWindow::set_title_bar_colors(Rgba caption, Rgba text, Rgba border) {
  if (destroyed_ || !header_) return;
  apply_css(GTK_WIDGET(header_), "headerbar { background: " + css_color(caption) +
                                     "; border-color: " + css_color(border) +
                                     "; box-shadow: none; }");
  // Without a compositor GTK draws a solid frame of its own round the window,
  // its resize handles, in the theme's colours: ours instead.
  apply_css(frame(), "decoration { border-color: " + css_color(border) +
                         "; } .solid-csd decoration { background-color: " + css_color(border) +
                         "; box-shadow: none; }");
  apply_css_to_tree(GTK_WIDGET(header_), "* { color: " + css_color(text) + "; }");
}

// A title bar of our own, so it can take the site's colours on every desktop,
// as the Windows frame does.
void BrowserWindow::add_title_bar(const std::string& title) {
  header_ = GTK_HEADER_BAR(gtk_header_bar_new());
  gtk_header_bar_set_title(header_, title.c_str());
  gtk_header_bar_set_show_close_button(header_, TRUE);
  gtk_window_set_titlebar(frame_->window(), GTK_WIDGET(header_));
  gtk_widget_show(GTK_WIDGET(header_));
  // sway draws a title bar (or the user's border) on every tiled window,
  // whatever the window asks, and tells a tiled window that it is maximized.
  // Ours steps aside there, so there is one bar, and is back when it floats.
  if (g_getenv("SWAYSOCK")) {
    g_signal_connect(frame_->window(), "window-state-event", G_CALLBACK(on_window_state), this);
  }
}

gboolean BrowserWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<BrowserWindow*>(data);
  const bool tiled = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  gtk_widget_set_visible(GTK_WIDGET(self->header_), !tiled);
  return FALSE;
}

void BrowserWindow::lift_first_frame_once_painted() {
  view_->on_next_paint([this] {
    if (auto& first = frame_->first_frame()) {
      first->when_drawn(view_->widget(), [this] { frame_->first_frame().reset(); });
    }
  });
}

}  // namespace lumaro::window_shell::webkit
