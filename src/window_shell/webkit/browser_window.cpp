#include "window_shell/webkit/browser_window.h"

#include <gdk/gdkx.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <utility>

#include "window_shell/focus.h"
#include "window_shell/window_keys.h"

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
                             GdkPixbuf* icon, Session& session)
    : label_(options.label),
      hooks_(context.hooks),
      frame_(options.shown_frame ? std::unique_ptr<WindowFrame>(
                                       reinterpret_cast<WindowFrame*>(options.shown_frame))
                                 : std::make_unique<WindowFrame>(options)),
      session_(session) {
  GtkWindow* window = frame_->window();
  if (icon) gtk_window_set_icon(window, icon);
  if (options.decorated) add_title_bar(options.title);  // never a shown frame's
  frame_->when_destroyed([this] {
    destroyed_ = true;
    if (view_) view_->end_page();
    hooks_.on_window_destroyed(label_);
  });
  if (destroyed_) return;  // closed before the engine was opened
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), this);
  gtk_widget_add_events(frame(), GDK_VISIBILITY_NOTIFY_MASK);
  g_signal_connect(window, "visibility-notify-event", G_CALLBACK(on_visibility), this);
  // Keys reach the window before its widgets; presses in the page, the view.
  for (const char* signal : {"key-press-event", "button-press-event", "touch-event"}) {
    g_signal_connect(window, signal, G_CALLBACK(on_input), this);
  }
  if (options.closes_on_escape) {
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_before_page), this);
  }
  // Without a startup id's time, the launch is the first window's creation.
  if (!session_.launch_time && GDK_IS_X11_DISPLAY(gtk_widget_get_display(frame()))) {
    gtk_widget_realize(frame());
    session_.launch_time = gdk_x11_get_server_time(gtk_widget_get_window(frame()));
  }
  if (frame_->first_frame() && options.visible && !options.shown_frame) {
    frame_->show_first_frame_now();
    if (destroyed_) return;  // closed meanwhile
  }

  view_ = std::make_unique<BrowserView>(options, context);
  gtk_container_add(GTK_CONTAINER(frame_->overlay()), view_->widget());
  for (const char* signal : {"button-press-event", "touch-event"}) {
    g_signal_connect(view_->widget(), signal, G_CALLBACK(on_input), this);
  }
  if (options.viewer_controls) {
    controls_ = std::make_unique<ViewerControls>(window, view_->web_view(), view_->content(), [this] {
      view_->end_web_process();
      hooks_.on_web_process_terminated(label_);
    });
  }
  if (frame_->first_frame()) lift_first_frame_once_painted();
  view_->load(options.url);
  if (options.visible) gtk_widget_show(frame());
}

// What works on the native window goes first; the window goes before the
// view in it.
BrowserWindow::~BrowserWindow() {
  controls_.reset();
  notice_.take_down();
  g_signal_handlers_disconnect_by_data(frame_->window(), this);
  if (view_) g_signal_handlers_disconnect_by_data(view_->widget(), this);
  frame_.reset();
}

// A window that loaded hidden shows the page as it last loaded until the
// engine has painted it on screen, never its own empty background.
void BrowserWindow::show() {
  if (destroyed_) return;
  // Mapped with the launch's time, which the focus request that follows
  // carries too; GTK puts the user's last input there if there was one.
  if (!gtk_widget_get_visible(frame()) && !presented_ && session_.launch_time) {
    gtk_widget_realize(frame());
    GdkWindow* native = gtk_widget_get_window(frame());
    if (native && GDK_IS_X11_WINDOW(native)) gdk_x11_window_set_user_time(native, *session_.launch_time);
  }
  if (!gtk_widget_get_visible(frame())) {
    // Taken in any case: a snapshot is freed once the page has drawn.
    CairoSurface page = view_->take_hidden_frame();
    if (page && !frame_->first_frame()) {
      frame_->first_frame() = std::make_unique<FirstFrame>(std::move(page));
      frame_->first_frame()->place_over(frame_->overlay());
      lift_first_frame_once_painted();
    }
  }
  if (!gtk_widget_get_visible(frame())) take_title_from_namesakes(frame_->window());
  gtk_widget_show(frame());
}

void BrowserWindow::hide() {
  if (!destroyed_) gtk_widget_hide(frame());
}

// The desktop's focus-stealing prevention decides, as it should: the first
// time with the launch's activation, later with the user's last input here,
// so the window raises only when the user was with us last.
void BrowserWindow::set_focus() {
  if (destroyed_ || !gtk_widget_get_visible(frame())) return;
  GdkWindow* native = gtk_widget_get_window(frame());
  if (!native) return;
  if (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) return;
  const bool first = !std::exchange(presented_, true);
  if (!GDK_IS_X11_WINDOW(native)) {
    // GTK asks the compositor with an activation token for the user's last
    // input; the launcher's own token the first time.
    if (first && !session_.activation_token.empty()) gtk_window_set_startup_id(frame_->window(), session_.activation_token.c_str());
    gtk_window_present(frame_->window());
    return;
  }
  const auto time = presentation_time(first, session_.launch_time,
                                      gdk_x11_display_get_user_time(gdk_window_get_display(native)));
  if (!time) {
    request_attention();
    return;
  }
  gtk_window_present_with_time(frame_->window(), *time);
}

// The urgency hint for every X11 window manager, and the EWMH state that
// task bars show; both go once the window has the focus. Wayland has no
// such request without an activation token from the user.
void BrowserWindow::request_attention() {
  if (destroyed_ || !gtk_widget_get_visible(frame()) || gtk_window_is_active(frame_->window())) return;
  gtk_window_set_urgency_hint(frame_->window(), TRUE);
  GdkWindow* native = gtk_widget_get_window(frame());
  if (!native || !GDK_IS_X11_WINDOW(native)) return;
  GdkDisplay* display = gdk_window_get_display(native);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = gdk_x11_window_get_xid(native);
  event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE");
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] =
      static_cast<long>(gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_DEMANDS_ATTENTION"));
  event.xclient.data.l[3] = 1;  // from an application
  Display* x = gdk_x11_display_get_xdisplay(display);
  XSendEvent(x, gdk_x11_get_default_root_xwindow(), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(x);
}

gboolean BrowserWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
  gtk_window_set_urgency_hint(static_cast<BrowserWindow*>(data)->frame_->window(), FALSE);
  return FALSE;
}

void BrowserWindow::request_close() {
  if (!destroyed_) gtk_window_close(frame_->window());
}

bool BrowserWindow::is_visible() const { return !destroyed_ && gtk_widget_get_visible(frame()); }

bool BrowserWindow::is_on_screen() const {
  if (!is_visible() || covered_) return false;
  GdkWindow* native = gtk_widget_get_window(frame());
  return native && !(gdk_window_get_state(native) &
                     (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN));
}

// Only an X server without a compositing manager reports windows that are
// covered; elsewhere a window counts as uncovered.
gboolean BrowserWindow::on_visibility(GtkWidget*, GdkEventVisibility* event, gpointer data) {
  static_cast<BrowserWindow*>(data)->covered_ = event->state == GDK_VISIBILITY_FULLY_OBSCURED;
  return FALSE;
}

// The window has the key before its view, whatever the page is doing.
gboolean BrowserWindow::on_key_before_page(GtkWidget*, GdkEventKey* event, gpointer data) {
  const KeyChord press{event->keyval == GDK_KEY_Escape ? ViewerKey::Escape : ViewerKey::Other,
                       (event->state & GDK_CONTROL_MASK) != 0, (event->state & GDK_MOD1_MASK) != 0,
                       (event->state & GDK_SHIFT_MASK) != 0};
  if (!closes_window(press, /*closes_on_escape=*/true)) return FALSE;
  static_cast<BrowserWindow*>(data)->request_close();
  return TRUE;
}

gboolean BrowserWindow::on_input(GtkWidget*, GdkEvent* event, gpointer data) {
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type == GDK_TOUCH_BEGIN || type == GDK_KEY_PRESS || type == GDK_BUTTON_PRESS) {
    auto* self = static_cast<BrowserWindow*>(data);
    self->hooks_.on_user_input(self->label_);
  }
  return FALSE;
}

void BrowserWindow::evaluate_script(const std::string& script) {
  if (!destroyed_) view_->evaluate_script(script);
}

std::string BrowserWindow::committed_address() const {
  return destroyed_ ? std::string() : view_->committed_address();
}

void BrowserWindow::load(const std::string& address) {
  if (!destroyed_) view_->load(address);
}

void BrowserWindow::end_web_process() {
  if (!destroyed_) view_->end_web_process();
}

void BrowserWindow::show_own_page(const std::string& html) {
  if (!destroyed_) view_->show_own_page(html);
}

void BrowserWindow::show_notice(const Notice& notice, NoticeAnswer answered) {
  if (destroyed_) return;
  notice_.show(frame_->window(), notice, std::move(answered));
}

void BrowserWindow::close_notice() { notice_.take_down(); }

void BrowserWindow::release_hold() {
  if (!destroyed_) view_->release_hold();
}

void BrowserWindow::wait_for_page() {
  if (controls_) controls_->wait_for_page();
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
  if (!session_.notice.empty()) gtk_header_bar_set_subtitle(header_, session_.notice.c_str());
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
