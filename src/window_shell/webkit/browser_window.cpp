#include "window_shell/webkit/browser_window.h"

#include <gdk/gdkx.h>

#include <cstdio>

namespace lumaro::window_shell::webkit {
namespace {

using ChildList = BoxedPtr<GList, g_list_free>;

std::string css_color(Rgba color) {
  char text[32];
  std::snprintf(text, sizeof text, "rgba(%u,%u,%u,%.3f)", color.red, color.green, color.blue,
                color.alpha / 255.0);
  return text;
}

void apply_css(GtkWidget* widget, const std::string& css) {
  GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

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

// KWin numbers a window whose title another window of the program has when
// it maps ("Lumaro <2>") and keeps the number after the other has gone. So
// a window coming on screen takes its title from the others on screen
// first: the splash, which closes right behind the player at the reveal and
// shows no title of its own. Both requests reach the desktop in this order,
// so the player maps with the only "Lumaro", and nothing is left off screen.
void take_title_from_namesakes(GtkWindow* shown) {
  const char* title = gtk_window_get_title(shown);
  if (!title || !*title) return;
  const ChildList windows(gtk_window_list_toplevels());
  for (GList* item = windows.get(); item; item = item->next) {
    auto* other = GTK_WINDOW(item->data);
    if (other != shown && gtk_widget_get_visible(GTK_WIDGET(other)) &&
        g_strcmp0(gtk_window_get_title(other), title) == 0) {
      gtk_window_set_title(other, "");
    }
  }
}

}  // namespace

BrowserWindow::BrowserWindow(const EngineWindowOptions& options, const ViewContext& context,
                             GdkPixbuf* icon)
    : label_(options.label),
      hooks_(context.hooks),
      window_(ref_sink(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)))),
      overlay_(GTK_OVERLAY(gtk_overlay_new())) {
  GtkWindow* window = window_.get();
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_resizable(window, options.resizable);
  gtk_window_set_focus_on_map(window, options.focus);
  if (options.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (icon) gtk_window_set_icon(window, icon);
  if (options.decorated) {
    add_title_bar(options.title);
  } else {
    leave_frameless();
  }
  if (options.background) {
    apply_css(frame(), "window { background-color: " + css_color(*options.background) + "; }");
  }
  gtk_widget_show(GTK_WIDGET(overlay_));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(overlay_));
  set_inner_size(options);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
  if (options.cover && !options.resizable) {
    first_frame_ = std::make_unique<FirstFrame>(*options.cover, options.background.value_or(Rgba{}));
    first_frame_->place_over(overlay_);
    if (options.visible) show_first_frame_now();
    if (destroyed_) return;  // closed meanwhile
  }

  view_ = std::make_unique<BrowserView>(options, context);
  gtk_container_add(GTK_CONTAINER(overlay_), view_->widget());
  if (options.viewer_controls) {
    controls_ = std::make_unique<ViewerControls>(window, view_->web_view(), view_->content());
  }
  if (first_frame_) lift_first_frame_once_painted();
  view_->load(options.url);
  if (options.visible) gtk_widget_show(frame());
}

BrowserWindow::~BrowserWindow() {
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  if (!destroyed_) gtk_widget_destroy(frame());
}

// A window that loaded hidden shows the page as it last loaded until the
// engine has painted it on screen, never its own empty background.
void BrowserWindow::show() {
  if (destroyed_) return;
  if (!gtk_widget_get_visible(frame()) && !first_frame_) {
    if (CairoSurface page = view_->take_hidden_frame()) {
      first_frame_ = std::make_unique<FirstFrame>(std::move(page));
      first_frame_->place_over(overlay_);
      lift_first_frame_once_painted();
    }
  }
  if (!gtk_widget_get_visible(frame())) take_title_from_namesakes(window_.get());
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
  gtk_window_present_with_time(window_.get(), time);
}

void BrowserWindow::request_close() {
  if (!destroyed_) gtk_window_close(window_.get());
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
  gtk_window_set_titlebar(window_.get(), GTK_WIDGET(header_));
  gtk_widget_show(GTK_WIDGET(header_));
  // sway draws a title bar (or the user's border) on every tiled window,
  // whatever the window asks, and tells a tiled window that it is maximized.
  // Ours steps aside there, so there is one bar, and is back when it floats.
  if (g_getenv("SWAYSOCK")) {
    g_signal_connect(window_.get(), "window-state-event", G_CALLBACK(on_window_state), this);
  }
}

// No frame on any desktop. For a window that is not "decorated" GTK asks a
// compositor that draws frames itself (sway, KWin) to draw one; a decorated
// window whose title bar is an empty widget that is never shown asks for
// client-side decorations instead, and this CSS leaves them nothing to draw
// but the drop shadow, where the desktop composites.
void BrowserWindow::leave_frameless() {
  GtkWidget* no_title_bar = gtk_event_box_new();
  gtk_widget_set_no_show_all(no_title_bar, TRUE);
  gtk_window_set_titlebar(window_.get(), no_title_bar);
  apply_css(frame(),
            "decoration { border: none; border-radius: 0; box-shadow: 0 3px 9px 1px rgba(0,0,0,0.5); }"
            " .solid-csd decoration { margin: 0; padding: 0; box-shadow: none; }");
}

gboolean BrowserWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<BrowserWindow*>(data);
  const bool tiled = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  gtk_widget_set_visible(GTK_WIDGET(self->header_), !tiled);
  return FALSE;
}

void BrowserWindow::lift_first_frame_once_painted() {
  view_->on_next_paint([this] {
    if (first_frame_) first_frame_->when_drawn(view_->widget(), [this] { first_frame_.reset(); });
  });
}

// The splash's first frame goes to the screen before the engine makes its
// web context and view, which take 100-250 ms: the window is shown and
// drawn from a short nested run of the loop (at start nothing else is queued
// on it), for at most half a second.
void BrowserWindow::show_first_frame_now() {
  gtk_widget_show(frame());
  bool timed_out = false;
  const guint timeout = g_timeout_add(
      500,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  while (!first_frame_->has_drawn() && !timed_out && !destroyed_) {
    g_main_context_iteration(nullptr, TRUE);
  }
  if (!timed_out) g_source_remove(timeout);
  gdk_display_flush(gtk_widget_get_display(frame()));
}

// The inner size is the web view's. GTK sizes a window below the title bar
// that it draws itself.
void BrowserWindow::set_inner_size(const EngineWindowOptions& options) {
  if (options.resizable) {
    gtk_window_set_default_size(window_.get(), options.inner_size.width, options.inner_size.height);
  } else {
    gtk_widget_set_size_request(GTK_WIDGET(overlay_), options.inner_size.width,
                                options.inner_size.height);
  }
  if (options.min_inner_size) {
    gtk_widget_set_size_request(GTK_WIDGET(overlay_), options.min_inner_size->width,
                                options.min_inner_size->height);
  }
}

void BrowserWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<BrowserWindow*>(data);
  self->destroyed_ = true;
  if (self->view_) self->view_->end_page();
  self->hooks_.on_window_destroyed(self->label_);
}

}  // namespace lumaro::window_shell::webkit
