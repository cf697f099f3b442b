#include "window_shell/webkit/window_frame.h"

#include <utility>

namespace lumaro::window_shell::webkit {
namespace {

// No frame on any desktop. For a window that is not "decorated" GTK asks a
// compositor that draws frames itself (sway, KWin) to draw one; a decorated
// window whose title bar is an empty widget that is never shown asks for
// client-side decorations instead, and this CSS leaves them nothing to draw
// but the drop shadow, where the desktop composites.
void leave_frameless(GtkWindow* window) {
  GtkWidget* no_title_bar = gtk_event_box_new();
  gtk_widget_set_no_show_all(no_title_bar, TRUE);
  gtk_window_set_titlebar(window, no_title_bar);
  apply_css(GTK_WIDGET(window),
            "decoration { border: none; border-radius: 0; box-shadow: 0 3px 9px 1px rgba(0,0,0,0.5); }"
            " .solid-csd decoration { margin: 0; padding: 0; box-shadow: none; }");
}

// The inner size is the web view's. GTK sizes a window below the title bar
// that it draws itself.
void set_inner_size(GtkWindow* window, GtkOverlay* overlay, const EngineWindowOptions& options) {
  if (options.resizable) {
    gtk_window_set_default_size(window, options.inner_size.width, options.inner_size.height);
  } else {
    gtk_widget_set_size_request(GTK_WIDGET(overlay), options.inner_size.width, options.inner_size.height);
  }
  if (options.min_inner_size) {
    gtk_widget_set_size_request(GTK_WIDGET(overlay), options.min_inner_size->width,
                                options.min_inner_size->height);
  }
}

}  // namespace

bool start_gtk(const std::string& application_id) {
  if (gdk_display_get_default()) return true;  // started already
  // Diagnostics (G_MESSAGES_DEBUG=lumaro) go with the warnings, to stderr.
  g_log_writer_default_set_use_stderr(TRUE);
  g_set_prgname(application_id.c_str());
  // GTK takes the launch's startup id out of the environment as it opens
  // the display, for the first window it maps (the splash). It goes back in
  // for the backend, which keeps it for the site window's first focus
  // request and then takes it out for good (web processes inherit none).
  const char* id = g_getenv("DESKTOP_STARTUP_ID");
  const std::string startup_id = id ? id : "";
  if (!gtk_init_check(nullptr, nullptr)) return false;
  if (!startup_id.empty()) g_setenv("DESKTOP_STARTUP_ID", startup_id.c_str(), TRUE);
  gdk_set_program_class(application_id.c_str());  // after init, which sets its own
  return true;
}

bool has_own_first_frame(const EngineWindowOptions& options) {
  return options.cover && !options.resizable;
}

bool shows_before_engine(const EngineWindowOptions& options) {
  return has_own_first_frame(options) && options.visible && !options.decorated;
}

void apply_css(GtkWidget* widget, const std::string& css) {
  GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

WindowFrame::WindowFrame(const EngineWindowOptions& options)
    : window_(ref_sink(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)))),
      overlay_(GTK_OVERLAY(gtk_overlay_new())) {
  GtkWindow* window = window_.get();
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_resizable(window, options.resizable);
  gtk_window_set_focus_on_map(window, options.focus);
  if (options.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (!options.decorated) leave_frameless(window);
  if (options.background) {
    apply_css(widget(), "window { background-color: " + css_color(*options.background) + "; }");
  }
  gtk_widget_show(GTK_WIDGET(overlay_));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(overlay_));
  set_inner_size(window, overlay_, options);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
  if (has_own_first_frame(options)) {
    first_frame_ = std::make_unique<FirstFrame>(*options.cover, options.background.value_or(Rgba{}));
    first_frame_->place_over(overlay_);
  }
}

WindowFrame::~WindowFrame() {
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  if (!destroyed_) gtk_widget_destroy(widget());
}

void WindowFrame::when_destroyed(std::function<void()> destroyed) {
  if (destroyed_) {
    destroyed();
  } else {
    on_destroyed_ = std::move(destroyed);
  }
}

void WindowFrame::show_first_frame_now() {
  gtk_widget_show(widget());
  bool timed_out = false;
  const guint timeout = g_timeout_add(
      500,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  while (first_frame_ && !first_frame_->has_drawn() && !timed_out && !destroyed_) {
    g_main_context_iteration(nullptr, TRUE);
  }
  if (!timed_out) g_source_remove(timeout);
  gdk_display_flush(gtk_widget_get_display(widget()));
}

void WindowFrame::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WindowFrame*>(data);
  self->destroyed_ = true;
  if (auto destroyed = std::exchange(self->on_destroyed_, nullptr)) destroyed();
}

}  // namespace lumaro::window_shell::webkit
