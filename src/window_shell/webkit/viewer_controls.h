#pragma once
// What a viewer expects of the player window beyond the page: fullscreen
// that always has a way out (Escape, F11, a double-click on the video), the
// browser keys (reload, zoom, back and forward, close), Ctrl+wheel zoom, a
// page's window.close(), no drops from other programs, a context menu
// without entries that lead nowhere, a page stuck while it plays brought
// back, and the engine's media source mended where it drops what players
// append (pages/media_source.js).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "window_shell/fullscreen.h"
#include "window_shell/playing_videos.h"
#include "window_shell/stuck_playback.h"
#include "window_shell/viewer_keys.h"
#include "window_shell/webkit/gobject_ptr.h"
#include "window_shell/webkit/screen_awake.h"

namespace lumaro::window_shell::webkit {

class ViewerControls {
 public:
  // `end_stuck_page` ends the web process of a page that stopped answering
  // while it played, as a death.
  ViewerControls(GtkWindow* window, WebKitWebView* view, WebKitUserContentManager* content,
                 std::function<void()> end_stuck_page);
  ~ViewerControls();
  ViewerControls(const ViewerControls&) = delete;
  ViewerControls& operator=(const ViewerControls&) = delete;

  // The user chose to wait for the page that stopped answering: the watch
  // lets it be until it answers again.
  void wait_for_page() { user_waiting_ = true; }

 private:
  void act(ViewerAction action);
  void carry_out(FullscreenStep step);
  static gboolean on_page_unanswered(gpointer self);
  void zoom(int direction);
  void watch_playback(bool playing);
  void forget_question();
  static gboolean on_ask_tick(gpointer self);
  static void on_answer(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
  static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self);
  static gboolean on_key_before_page(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_key_after_page(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static void on_page_close(WebKitWebView*, gpointer self);
  static void on_playback(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_enter_fullscreen(WebKitWebView* view, gpointer self);
  static gboolean on_leave_fullscreen(WebKitWebView* view, gpointer self);
  static void on_fullscreen_video(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  void composite_for_fullscreen();
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult*, gpointer);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                 gpointer);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                               gpointer);

  GtkWindow* window_;
  WebKitWebView* view_;
  WebKitUserContentManager* content_;
  std::function<void()> end_stuck_page_;
  PlayingVideos playing_;
  ScreenAwake awake_;
  StuckPlayback stuck_;
  guint ask_timer_ = 0;                 // while a video plays
  GObjectPtr<GCancellable> question_;  // the question the page has not answered yet
  StuckPlayback::Clock::time_point asked_;  // when it went out
  // Until the page next answers: a dialog of the page's came up (the page
  // waits for it), and the user chose to wait for the page.
  bool dialog_open_ = false;
  bool user_waiting_ = false;
  Fullscreen fullscreen_;
  guint answer_timer_ = 0;  // while the page is asked to leave its fullscreen
  double scrolled_ = 0;  // Ctrl+wheel deltas not yet a zoom step
  bool software_view_;  // composites in software but for a fullscreen video
};

}  // namespace lumaro::window_shell::webkit
