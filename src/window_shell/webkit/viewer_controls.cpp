/*
 * Turns GTK and WebKitGTK signals into calls on the ViewerDelegate and carries out its decisions
 * on the window and the view. An event or a script message reaches a static handler, which reduces
 * it to plain values and passes them to viewer_; decisions come back as ViewerBackend calls. The
 * stuck-page check uses both directions: ask_page() runs a tiny script, on_answer() reports how it
 * ended, and the timers call the delegate through on_timer(). Timers, the pending question and
 * most signal handlers hold a pointer to this object, so the destructor has to undo them before it
 * goes.
 */
#include "window_shell/webkit/viewer_controls.h"

#include <gdk/gdkkeysyms.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "window_shell/pages.h"
#include "window_shell/webkit/gobject_ptr.h"
#include "window_shell/webkit/web_process_threads.h"

namespace lumaro::window_shell::webkit {
namespace {

// The world of the window's own script; the page cannot reach it.
constexpr const char* kViewerWorld = "lumaro-viewer";
// The channel names have to match the message handlers that the script in kViewerWorld posts to.
constexpr const char* kPlaybackChannel = "playback";
constexpr const char* kFullscreenVideoChannel = "fullscreenVideo";
constexpr const char* kAwakeReason = "Playing video";
// The test matters because exitFullscreen() rejects its promise when the document has no
// fullscreen element.
constexpr const char* kLeavePageFullscreen =
    "if (document.fullscreenElement) document.exitFullscreen();";

using UserScript = BoxedPtr<WebKitUserScript, webkit_user_script_unref>;

ViewerKey viewer_key(guint keyval) {
  // Lowering the keyval makes R and r one key, so Caps Lock changes nothing; Shift is reported
  // apart, in the chord.
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_Escape: return ViewerKey::Escape;
    case GDK_KEY_F5: return ViewerKey::F5;
    case GDK_KEY_F11: return ViewerKey::F11;
    case GDK_KEY_r: return ViewerKey::R;
    case GDK_KEY_q: return ViewerKey::Q;
    case GDK_KEY_w: return ViewerKey::W;
    // Both symbols of a key count, since the keyval depends on Shift: on a US layout Ctrl with the
    // +/= key arrives as equal, and with Shift as plus.
    case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_KP_Add: return ViewerKey::Plus;
    case GDK_KEY_minus: case GDK_KEY_underscore: case GDK_KEY_KP_Subtract: return ViewerKey::Minus;
    // With Num Lock off the keypad's 0 arrives as KP_Insert, and its 4 and 6 as KP_Left and
    // KP_Right.
    case GDK_KEY_0: case GDK_KEY_KP_0: case GDK_KEY_KP_Insert: return ViewerKey::Zero;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: return ViewerKey::Left;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: return ViewerKey::Right;
    default: return ViewerKey::Other;
  }
}

// X's side buttons of a mouse.
PointerButton pointer_button(guint button) {
  if (button == 8) return PointerButton::Back;
  if (button == 9) return PointerButton::Forward;
  return PointerButton::Other;
}

KeyChord key_chord(const GdkEventKey* event) {
  // Filled by position: key, Control, Mod1 (usually Alt), Shift. Other state bits, such as Num
  // Lock, are dropped, so they cannot spoil a match.
  return {viewer_key(event->keyval), (event->state & GDK_CONTROL_MASK) != 0,
          (event->state & GDK_MOD1_MASK) != 0, (event->state & GDK_SHIFT_MASK) != 0};
}

// Entries that would open a window the player does not have.
bool leads_nowhere(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Members are built in the header's order, viewer_ last, so the timers and awake_ exist before the
// delegate is handed *this. timer() indexes timers_ by the value of ViewerTimer, so the two
// entries must stand in that enum's order. The delegate's second argument is true when the view
// starts with hardware acceleration off.
ViewerControls::ViewerControls(GtkWindow* window, WebKitWebView* view,
                               WebKitUserContentManager* content, std::function<void()> end_stuck_page)
    : window_(window),
      view_(view),
      content_(content),
      end_stuck_page_(std::move(end_stuck_page)),
      awake_(GTK_WIDGET(window), kAwakeReason),
      timers_{Timer{this, ViewerTimer::Watch}, Timer{this, ViewerTimer::PageAnswer}},
      viewer_(*this, webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view)) ==
                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) {
  // Goes into iframes too, before a document's own scripts run. The two null lists put no limit on
  // addresses. No length is passed, so the script text must end in a NUL.
  const UserScript script(webkit_user_script_new_for_world(
      pages::viewer_js.data(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kViewerWorld, nullptr, nullptr));
  // The manager takes its own reference, so the local one can go at the end of the constructor.
  webkit_user_content_manager_add_script(content, script.get());
  // In the page's own world: it mends the page's own media source.
  const UserScript media_source(webkit_user_script_new(
      pages::media_source_js.data(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      nullptr, nullptr));
  webkit_user_content_manager_add_script(content, media_source.get());
  webkit_user_content_manager_register_script_message_handler_in_world(content, kPlaybackChannel,
                                                                       kViewerWorld);
  // The detail after the colons limits the handler to one channel and must equal the name
  // registered above.
  const std::string playback = std::string("script-message-received::") + kPlaybackChannel;
  g_signal_connect(content, playback.c_str(), G_CALLBACK(on_playback), this);
  webkit_user_content_manager_register_script_message_handler_in_world(content, kFullscreenVideoChannel,
                                                                       kViewerWorld);
  const std::string fullscreen_video = std::string("script-message-received::") + kFullscreenVideoChannel;
  g_signal_connect(content, fullscreen_video.c_str(), G_CALLBACK(on_fullscreen_video), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view_, "print", G_CALLBACK(on_print), this);
  // GTK runs plain handlers first, then the window's own, which passes the key to the focused
  // view, then those connected "after". The first to return TRUE ends the emission, so the
  // delegate can take a key before the page or pick up one that was left over.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_before_page), this);
  g_signal_connect_after(window_, "key-press-event", G_CALLBACK(on_key_after_page), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(view_, "scroll-event", G_CALLBACK(on_scroll), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_page_close), this);
  g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), this);
  g_signal_connect(view_, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), this);
  // These three need nothing from the object and get null data, so the destructor has to
  // disconnect them by function.
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
}

ViewerControls::~ViewerControls() {
  // First, while the timers, the question and the window are still there for any call the delegate
  // makes back.
  viewer_.shut_down();
  for (Timer& running : timers_) {
    if (running.source) g_source_remove(std::exchange(running.source, 0));
  }
  // Cancelling does not stop on_answer() from running later; it makes it return before it touches
  // this object.
  forget_question();
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  g_signal_handlers_disconnect_by_func(view_, reinterpret_cast<gpointer>(on_context_menu), nullptr);
  g_signal_handlers_disconnect_by_func(view_, reinterpret_cast<gpointer>(on_drag_motion), nullptr);
  g_signal_handlers_disconnect_by_func(view_, reinterpret_cast<gpointer>(on_drag_drop), nullptr);
}

// --- What the viewer decided ---------------------------------------------------

void ViewerControls::set_window_fullscreen(bool fullscreen) {
  // A request to the window manager; the state that results comes back through on_window_state().
  fullscreen ? gtk_window_fullscreen(window_) : gtk_window_unfullscreen(window_);
}

void ViewerControls::ask_page_to_leave_fullscreen() {
  // Worlds share the DOM, so the script acts on the page's document from the viewer's world. No
  // callback is given, so nothing here waits for the result.
  webkit_web_view_evaluate_javascript(view_, kLeavePageFullscreen, -1, kViewerWorld, nullptr, nullptr,
                                      nullptr, nullptr);
}

void ViewerControls::set_gpu_compositing(bool gpu) {
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                   gpu ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                       : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void ViewerControls::reload() { webkit_web_view_reload(view_); }

double ViewerControls::zoom_level() const { return webkit_web_view_get_zoom_level(view_); }

void ViewerControls::set_zoom_level(double level) { webkit_web_view_set_zoom_level(view_, level); }

void ViewerControls::go_back() {
  if (webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
}

void ViewerControls::go_forward() {
  if (webkit_web_view_can_go_forward(view_)) webkit_web_view_go_forward(view_);
}

// Works like the close button: GTK sends delete-event first, and a handler of it may still keep
// the window.
void ViewerControls::close_window() { gtk_window_close(window_); }

void ViewerControls::keep_screen_awake(bool awake) { awake_.keep(awake); }

void ViewerControls::start_timer(ViewerTimer which, std::chrono::milliseconds every) {
  // One source per timer: starting a running timer replaces it, and its interval counts anew.
  stop_timer(which);
  Timer& started = timer(which);
  // GLib keeps the address of the entry in timers_, which stays put because the object can be
  // neither copied nor moved.
  started.source = g_timeout_add(static_cast<guint>(every.count()), on_timer, &started);
}

// A timer stopped from its own callback goes as the callback returns.
void ViewerControls::stop_timer(ViewerTimer which) {
  Timer& stopped = timer(which);
  const guint source = std::exchange(stopped.source, 0);
  // While the timer's callback runs, clearing the id is enough: on_timer() sees the change and
  // lets its source go. Removing it here as well would end it twice.
  if (source && !stopped.firing) g_source_remove(source);
}

gboolean ViewerControls::on_timer(gpointer data) {
  auto* fired = static_cast<Timer*>(data);
  // The id is noted before the delegate runs, as the delegate may stop or restart this timer. Say
  // 41 is firing: untouched, it is still 41 and continues; stopped, it is 0, and restarted,
  // perhaps 42, so 41 is removed and 42 runs on.
  const guint source = fired->source;
  fired->firing = true;
  fired->owner->viewer_.on_timer(fired->which);
  fired->firing = false;
  return fired->source == source ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void ViewerControls::ask_page() {
  question_.reset(g_cancellable_new());
  // The script's value is of no interest: a page can evaluate it only when its main thread is
  // free, so an answer at all is the sign of life.
  webkit_web_view_evaluate_javascript(view_, "0", -1, kViewerWorld, nullptr, question_.get(), on_answer, this);
}

void ViewerControls::forget_question() {
  if (question_) g_cancellable_cancel(question_.get());
  question_.reset();
}

WebProcessThreads ViewerControls::web_process_threads() {
  const std::vector<MainThread> threads = web_process_main_threads();
  // Count and verdict come from one reading of /proc. A count of 0 means that no web process was
  // found.
  return {threads.size(), all_asleep(threads)};
}

void ViewerControls::end_stuck_page() { end_stuck_page_(); }

// The line is passed as an argument, not as the format, so a percent sign in it is printed as it
// stands.
void ViewerControls::log(const std::string& line) { g_info("%s", line.c_str()); }

// --- What the window, the view and the page report ----------------------------

// An answer, or the error of a page that went: either way, not stuck. A
// cancelled question's ViewerControls may be gone.
void ViewerControls::on_answer(GObject* view, GAsyncResult* result, gpointer data) {
  // The call gives either a value or an error, and whichever comes is ours to release.
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    g_object_unref(value);
  }
  const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error) g_error_free(error);
  // Must stay ahead of any use of data, which may point to a destroyed object.
  if (cancelled) return;
  auto* self = static_cast<ViewerControls*>(data);
  // Cleared before the delegate hears of the answer; the other way round, a new question asked
  // from page_answered() would be dropped here.
  self->question_.reset();
  self->viewer_.page_answered();
}

gboolean ViewerControls::on_key_before_page(GtkWidget*, GdkEventKey* event, gpointer data) {
  // TRUE keeps the key from the page, FALSE lets it go on to the view.
  return static_cast<ViewerControls*>(data)->viewer_.key_before_page(key_chord(event));
}

// Reached only by keys that nothing took: the engine hands a key back to
// the window once the page has let it pass.
gboolean ViewerControls::on_key_after_page(GtkWidget*, GdkEventKey* event, gpointer data) {
  return static_cast<ViewerControls*>(data)->viewer_.key_after_page(key_chord(event));
}

// Before the view, which passes the side buttons to the page and does
// nothing with them.
gboolean ViewerControls::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  // A double click also sends a GDK_2BUTTON_PRESS after its two plain presses; without this test
  // it would count three times.
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  return static_cast<ViewerControls*>(data)->viewer_.pointer_button(pointer_button(event->button));
}

gboolean ViewerControls::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  // Other changes, such as minimising or losing focus, come through the same signal.
  if (!(event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN)) return FALSE;
  static_cast<ViewerControls*>(data)->viewer_.window_fullscreen_changed(
      (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  // FALSE lets GTK's own handling of the state change go on.
  return FALSE;
}

gboolean ViewerControls::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  double dx = 0;
  double dy = 0;
  // Wheel steps become -1 or 1 to match smooth deltas, where positive is down. Sideways steps
  // leave dy at 0.
  if (event->direction == GDK_SCROLL_UP) dy = -1;
  if (event->direction == GDK_SCROLL_DOWN) dy = 1;
  if (event->direction == GDK_SCROLL_SMOOTH) {
    gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
  }
  return static_cast<ViewerControls*>(data)->viewer_.scroll((event->state & GDK_CONTROL_MASK) != 0, dy);
}

// The engine asks; the window closes as by its close button.
void ViewerControls::on_page_close(WebKitWebView*, gpointer data) {
  static_cast<ViewerControls*>(data)->viewer_.page_asked_to_close();
}

void ViewerControls::on_playback(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                 gpointer data) {
  auto* self = static_cast<ViewerControls*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  GObjectPtr<JSCValue> document(jsc_value_is_object(value) ? jsc_value_object_get_property(value, "document")
                                                           : nullptr);
  // A message without a document string still shows that the page is alive, so it is passed on as
  // a mere report.
  if (!document || !jsc_value_is_string(document.get())) {
    self->viewer_.page_reported();
    return;
  }
  // A missing "playing" reads as undefined, which converts to false: not playing.
  GObjectPtr<JSCValue> playing(jsc_value_object_get_property(value, "playing"));
  g_autofree char* id = jsc_value_to_string(document.get());
  self->viewer_.playback(id, jsc_value_to_boolean(playing.get()));
}

// The page waits for its dialog (alert(), confirm(), prompt(), a page's
// leave question), its main thread asleep as in a deadlock; the engine
// shows the dialog.
gboolean ViewerControls::on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer data) {
  static_cast<ViewerControls*>(data)->viewer_.script_dialog_opened();
  return FALSE;
}

// window.print(): the page waits for the print dialog the same way.
gboolean ViewerControls::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
  static_cast<ViewerControls*>(data)->viewer_.script_dialog_opened();
  // FALSE lets the engine go on to its print dialog.
  return FALSE;
}

void ViewerControls::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Committed is when the new page takes the old one's place; earlier stages may still fail and
  // leave the old page there.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<ViewerControls*>(data)->viewer_.page_committed();
}

gboolean ViewerControls::on_enter_fullscreen(WebKitWebView*, gpointer data) {
  static_cast<ViewerControls*>(data)->viewer_.page_entered_fullscreen();
  // FALSE leaves the engine to carry on with its own fullscreen handling.
  return FALSE;
}

gboolean ViewerControls::on_leave_fullscreen(WebKitWebView*, gpointer data) {
  static_cast<ViewerControls*>(data)->viewer_.page_left_fullscreen();
  return FALSE;
}

// A document finished entering or leaving the fullscreen of one of its
// videos (its fullscreenchange).
void ViewerControls::on_fullscreen_video(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                         gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!jsc_value_is_boolean(value)) return;
  static_cast<ViewerControls*>(data)->viewer_.video_fullscreen(jsc_value_to_boolean(value));
}

gboolean ViewerControls::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                         WebKitHitTestResult*, gpointer) {
  for (GList* item = webkit_context_menu_get_items(menu); item;) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    // Step on before removing: removal frees the list node that item points to.
    item = item->next;
    if (leads_nowhere(webkit_context_menu_item_get_stock_action(entry))) {
      webkit_context_menu_remove(menu, entry);
    }
  }
  // FALSE shows the menu with the entries that remain; TRUE would suppress it.
  return FALSE;
}

// Another program's drag (a file, a link) would replace the player; drags
// within the page stay the page's.
gboolean ViewerControls::on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                        gpointer) {
  // GTK knows the source widget only for a drag that began in this program; for one from outside
  // it is null.
  if (gtk_drag_get_source_widget(context)) return FALSE;
  // No action means the drop is refused, and TRUE keeps the view's own handler from accepting it
  // after all.
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean ViewerControls::on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                      gpointer) {
  if (gtk_drag_get_source_widget(context)) return FALSE;
  // Ends the drag as failed, and tells the source not to delete its data, as it might for a move.
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

}  // namespace lumaro::window_shell::webkit
