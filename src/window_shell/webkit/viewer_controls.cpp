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
constexpr const char* kPlaybackChannel = "playback";
constexpr const char* kFullscreenVideoChannel = "fullscreenVideo";
constexpr const char* kAwakeReason = "Playing video";
constexpr const char* kLeavePageFullscreen =
    "if (document.fullscreenElement) document.exitFullscreen();";

using UserScript = BoxedPtr<WebKitUserScript, webkit_user_script_unref>;

ViewerKey viewer_key(guint keyval) {
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_Escape: return ViewerKey::Escape;
    case GDK_KEY_F5: return ViewerKey::F5;
    case GDK_KEY_F11: return ViewerKey::F11;
    case GDK_KEY_r: return ViewerKey::R;
    case GDK_KEY_q: return ViewerKey::Q;
    case GDK_KEY_w: return ViewerKey::W;
    case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_KP_Add: return ViewerKey::Plus;
    case GDK_KEY_minus: case GDK_KEY_underscore: case GDK_KEY_KP_Subtract: return ViewerKey::Minus;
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

ViewerControls::ViewerControls(GtkWindow* window, WebKitWebView* view,
                               WebKitUserContentManager* content, std::function<void()> end_stuck_page)
    : window_(window),
      view_(view),
      content_(content),
      end_stuck_page_(std::move(end_stuck_page)),
      awake_(GTK_WIDGET(window), kAwakeReason),
      software_view_(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view)) ==
                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) {
  const UserScript script(webkit_user_script_new_for_world(
      pages::viewer_js.data(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kViewerWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  // In the page's own world: it mends the page's own media source.
  const UserScript media_source(webkit_user_script_new(
      pages::media_source_js.data(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      nullptr, nullptr));
  webkit_user_content_manager_add_script(content, media_source.get());
  webkit_user_content_manager_register_script_message_handler_in_world(content, kPlaybackChannel,
                                                                       kViewerWorld);
  const std::string playback = std::string("script-message-received::") + kPlaybackChannel;
  g_signal_connect(content, playback.c_str(), G_CALLBACK(on_playback), this);
  webkit_user_content_manager_register_script_message_handler_in_world(content, kFullscreenVideoChannel,
                                                                       kViewerWorld);
  const std::string fullscreen_video = std::string("script-message-received::") + kFullscreenVideoChannel;
  g_signal_connect(content, fullscreen_video.c_str(), G_CALLBACK(on_fullscreen_video), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view_, "print", G_CALLBACK(on_print), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_before_page), this);
  g_signal_connect_after(window_, "key-press-event", G_CALLBACK(on_key_after_page), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(view_, "scroll-event", G_CALLBACK(on_scroll), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_page_close), this);
  g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), this);
  g_signal_connect(view_, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
}

ViewerControls::~ViewerControls() {
  if (answer_timer_) g_source_remove(answer_timer_);
  watch_playback(false);
  forget_question();
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  g_signal_handlers_disconnect_by_func(view_, reinterpret_cast<gpointer>(on_context_menu), nullptr);
  g_signal_handlers_disconnect_by_func(view_, reinterpret_cast<gpointer>(on_drag_motion), nullptr);
  g_signal_handlers_disconnect_by_func(view_, reinterpret_cast<gpointer>(on_drag_drop), nullptr);
}

void ViewerControls::act(ViewerAction action) {
  switch (action) {
    case ViewerAction::LeaveFullscreen:
      if (auto step = fullscreen_.leave()) carry_out(*step);
      break;
    case ViewerAction::ToggleFullscreen:
      carry_out(fullscreen_.toggle());
      break;
    case ViewerAction::Reload:
      webkit_web_view_reload(view_);
      break;
    case ViewerAction::ZoomIn:
      zoom(1);
      break;
    case ViewerAction::ZoomOut:
      zoom(-1);
      break;
    case ViewerAction::ZoomReset:
      webkit_web_view_set_zoom_level(view_, 1.0);
      break;
    case ViewerAction::Back:
      if (webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
      break;
    case ViewerAction::Forward:
      if (webkit_web_view_can_go_forward(view_)) webkit_web_view_go_forward(view_);
      break;
    case ViewerAction::Close:
      gtk_window_close(window_);  // as the title bar's close button
      break;
  }
}

void ViewerControls::carry_out(FullscreenStep step) {
  switch (step) {
    case FullscreenStep::FullscreenWindow:
      gtk_window_fullscreen(window_);
      break;
    case FullscreenStep::RestoreWindow:
      gtk_window_unfullscreen(window_);
      break;
    case FullscreenStep::AskPageToLeave:
      webkit_web_view_evaluate_javascript(view_, kLeavePageFullscreen, -1, kViewerWorld, nullptr, nullptr,
                                          nullptr, nullptr);
      if (answer_timer_) g_source_remove(answer_timer_);
      answer_timer_ = g_timeout_add(static_cast<guint>(Fullscreen::kPageAnswer.count()), on_page_unanswered, this);
      break;
  }
}

// The page was asked to leave its fullscreen and has not: the window goes
// without it, whatever the page is doing.
gboolean ViewerControls::on_page_unanswered(gpointer data) {
  auto* self = static_cast<ViewerControls*>(data);
  self->answer_timer_ = 0;
  if (auto step = self->fullscreen_.page_unanswered()) self->carry_out(*step);
  return G_SOURCE_REMOVE;
}

void ViewerControls::zoom(int direction) {
  webkit_web_view_set_zoom_level(view_, zoom_step(webkit_web_view_get_zoom_level(view_), direction));
}

gboolean ViewerControls::on_key_before_page(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<ViewerControls*>(data);
  auto action = key_before_page(key_chord(event),
                                self->fullscreen_.window_fullscreen() || self->fullscreen_.page_fullscreen());
  if (!action) return FALSE;
  self->act(*action);
  return TRUE;
}

// Reached only by keys that nothing took: the engine hands a key back to
// the window once the page has let it pass.
gboolean ViewerControls::on_key_after_page(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<ViewerControls*>(data);
  auto action = key_after_page(key_chord(event));
  if (!action) return FALSE;
  self->act(*action);
  return TRUE;
}

// Before the view, which passes the side buttons to the page and does
// nothing with them.
gboolean ViewerControls::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  auto action = pointer_button_action(pointer_button(event->button));
  if (!action) return FALSE;
  static_cast<ViewerControls*>(data)->act(*action);
  return TRUE;
}

gboolean ViewerControls::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  if (!(event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN)) return FALSE;
  auto* self = static_cast<ViewerControls*>(data);
  const bool fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (auto step = self->fullscreen_.window_changed(fullscreen)) self->carry_out(*step);
  self->composite_for_fullscreen();
  return FALSE;
}

gboolean ViewerControls::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  auto* self = static_cast<ViewerControls*>(data);
  double dx = 0;
  double dy = 0;
  if (event->direction == GDK_SCROLL_UP) dy = -1;
  if (event->direction == GDK_SCROLL_DOWN) dy = 1;
  if (event->direction == GDK_SCROLL_SMOOTH) {
    gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
  }
  // A wheel's notch is one step; a touchpad's many small deltas add up to one.
  self->scrolled_ += dy;
  while (self->scrolled_ <= -1) {
    self->scrolled_ += 1;
    self->zoom(1);
  }
  while (self->scrolled_ >= 1) {
    self->scrolled_ -= 1;
    self->zoom(-1);
  }
  return TRUE;
}

// The engine asks; the window closes as by its close button.
void ViewerControls::on_page_close(WebKitWebView*, gpointer data) {
  gtk_window_close(static_cast<ViewerControls*>(data)->window_);
}

// A document's video started or stopped: the screen stays awake while any
// video of the window plays, muted or looping too.
void ViewerControls::on_playback(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                 gpointer data) {
  auto* self = static_cast<ViewerControls*>(data);
  self->user_waiting_ = false;  // the page runs again
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!jsc_value_is_object(value)) return;
  GObjectPtr<JSCValue> document(jsc_value_object_get_property(value, "document"));
  GObjectPtr<JSCValue> playing(jsc_value_object_get_property(value, "playing"));
  if (!jsc_value_is_string(document.get())) return;
  char* id = jsc_value_to_string(document.get());
  const bool changed = self->playing_.report(id, jsc_value_to_boolean(playing.get()));
  g_free(id);
  if (changed) {
    self->awake_.keep(self->playing_.any());
    self->watch_playback(self->playing_.any());
  }
}

// The page is asked while a video plays; see StuckPlayback.
void ViewerControls::watch_playback(bool playing) {
  if (playing == (ask_timer_ != 0)) return;
  g_info(playing ? "a video plays: the page is asked every 2 s" : "no video plays: the questions end");
  if (playing) {
    ask_timer_ = g_timeout_add(static_cast<guint>(StuckPlayback::kAskEvery.count()), on_ask_tick, this);
  } else {
    g_source_remove(std::exchange(ask_timer_, 0));
    forget_question();
  }
}

void ViewerControls::forget_question() {
  if (question_) g_cancellable_cancel(question_.get());
  question_.reset();
}

gboolean ViewerControls::on_ask_tick(gpointer data) {
  auto* self = static_cast<ViewerControls*>(data);
  StuckPlayback::Sample sample{!self->question_, std::nullopt, self->dialog_open_, self->user_waiting_};
  std::vector<MainThread> threads;
  if (self->question_) {
    threads = web_process_main_threads();
    sample.thread = all_asleep(threads);
  }
  const auto verdict = self->stuck_.tick(StuckPlayback::Clock::now(), sample);
  if (verdict != StuckPlayback::Tick::Ask) {
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(StuckPlayback::Clock::now() - self->asked_);
    g_info("the page has not answered for %lld s; its %zu web processes' main threads: %s, %lld ms of CPU%s%s",
           static_cast<long long>(waited.count()), threads.size(),
           !sample.thread ? "unknown" : sample.thread->asleep ? "asleep" : "running",
           sample.thread ? static_cast<long long>(sample.thread->cpu.count()) : 0LL,
           sample.dialog_open ? "; a dialog is open" : "", sample.user_waiting ? "; the user waits" : "");
  }
  switch (verdict) {
    case StuckPlayback::Tick::Ask:
      self->asked_ = StuckPlayback::Clock::now();
      self->question_.reset(g_cancellable_new());
      webkit_web_view_evaluate_javascript(self->view_, "0", -1, kViewerWorld, nullptr, self->question_.get(),
                                          on_answer, self);
      return G_SOURCE_CONTINUE;
    case StuckPlayback::Tick::Wait:
      return G_SOURCE_CONTINUE;
    case StuckPlayback::Tick::Stuck:
      break;
  }
  g_info("the page stopped answering while its video played: its web process is ended");
  self->ask_timer_ = 0;
  self->forget_question();
  if (self->playing_.forget_all()) self->awake_.keep(false);
  self->end_stuck_page_();
  return G_SOURCE_REMOVE;
}

// An answer, or the error of a page that went: either way, not stuck. A
// cancelled question's ViewerControls may be gone.
void ViewerControls::on_answer(GObject* view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    g_object_unref(value);
  }
  const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error) g_error_free(error);
  if (cancelled) return;
  auto* self = static_cast<ViewerControls*>(data);
  self->question_.reset();
  self->dialog_open_ = false;
  self->user_waiting_ = false;
}

// The page waits for its dialog (alert(), confirm(), prompt(), a page's
// leave question), its main thread asleep as in a deadlock; the engine
// shows the dialog.
gboolean ViewerControls::on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer data) {
  static_cast<ViewerControls*>(data)->dialog_open_ = true;
  return FALSE;
}

// window.print(): the page waits for the print dialog the same way.
gboolean ViewerControls::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
  static_cast<ViewerControls*>(data)->dialog_open_ = true;
  return FALSE;
}

// A new page: whatever the old one played has stopped.
void ViewerControls::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<ViewerControls*>(data);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  self->fullscreen_.page_replaced();
  self->composite_for_fullscreen();
  if (self->playing_.forget_all()) self->awake_.keep(false);
  self->watch_playback(false);
  self->dialog_open_ = false;
  self->user_waiting_ = false;
}

// The engine carries out its own enter and leave, the window included;
// the window only keeps count (see Fullscreen).
gboolean ViewerControls::on_enter_fullscreen(WebKitWebView*, gpointer data) {
  static_cast<ViewerControls*>(data)->fullscreen_.page_entered();
  return FALSE;
}

gboolean ViewerControls::on_leave_fullscreen(WebKitWebView*, gpointer data) {
  auto* self = static_cast<ViewerControls*>(data);
  self->fullscreen_.page_left();
  if (self->answer_timer_) g_source_remove(std::exchange(self->answer_timer_, 0));
  return FALSE;
}

// A document finished entering or leaving the fullscreen of one of its
// videos (its fullscreenchange): see Fullscreen for why a software view
// takes the GPU then, and only then.
void ViewerControls::on_fullscreen_video(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                         gpointer data) {
  auto* self = static_cast<ViewerControls*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!jsc_value_is_boolean(value)) return;
  self->fullscreen_.video_fullscreen(jsc_value_to_boolean(value));
  self->composite_for_fullscreen();
}

void ViewerControls::composite_for_fullscreen() {
  if (!fullscreen_.gpu_changed() || !software_view_) return;
  g_info(fullscreen_.wants_gpu() ? "compositing on the GPU while a video is fullscreen"
                                 : "compositing in software again, no video fullscreen");
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                   fullscreen_.wants_gpu() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                           : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

gboolean ViewerControls::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                         WebKitHitTestResult*, gpointer) {
  for (GList* item = webkit_context_menu_get_items(menu); item;) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    item = item->next;
    if (leads_nowhere(webkit_context_menu_item_get_stock_action(entry))) {
      webkit_context_menu_remove(menu, entry);
    }
  }
  return FALSE;
}

// Another program's drag (a file, a link) would replace the player; drags
// within the page stay the page's.
gboolean ViewerControls::on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                        gpointer) {
  if (gtk_drag_get_source_widget(context)) return FALSE;
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean ViewerControls::on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                      gpointer) {
  if (gtk_drag_get_source_widget(context)) return FALSE;
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

}  // namespace lumaro::window_shell::webkit
