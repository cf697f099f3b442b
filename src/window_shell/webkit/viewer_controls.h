#pragma once
// The player window's viewer on WebKitGTK (see viewer.h, which decides):
// the window's and the view's events go to the ViewerDelegate, and this
// carries out what it is told. Also what the engine alone has: a context
// menu without entries that lead nowhere, no drops from other programs, and
// the engine's media source mended where it drops what players append
// (pages/media_source.js).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <functional>
#include <memory>

#include "window_shell/viewer.h"
#include "window_shell/webkit/gobject_ptr.h"
#include "window_shell/webkit/screen_awake.h"

namespace lumaro::window_shell::webkit {

class ViewerControls final : private ViewerBackend {
 public:
  // `end_stuck_page` ends the web process of a page that stopped answering
  // while it played, as a death.
  ViewerControls(GtkWindow* window, WebKitWebView* view, WebKitUserContentManager* content,
                 std::function<void()> end_stuck_page);
  ~ViewerControls() override;
  ViewerControls(const ViewerControls&) = delete;
  ViewerControls& operator=(const ViewerControls&) = delete;

  void wait_for_page() { viewer_.wait_for_page(); }

 private:
  // ViewerBackend
  void set_window_fullscreen(bool fullscreen) override;
  void ask_page_to_leave_fullscreen() override;
  void set_gpu_compositing(bool gpu) override;
  void reload() override;
  double zoom_level() const override;
  void set_zoom_level(double level) override;
  void go_back() override;
  void go_forward() override;
  void close_window() override;
  void keep_screen_awake(bool awake) override;
  void start_timer(ViewerTimer which, std::chrono::milliseconds every) override;
  void stop_timer(ViewerTimer which) override;
  void ask_page() override;
  void forget_question() override;
  WebProcessThreads web_process_threads() override;
  void end_stuck_page() override;
  void log(const std::string& line) override;

  struct Timer {
    ViewerControls* owner;
    ViewerTimer which;
    guint source = 0;
    bool firing = false;  // inside its own callback
  };
  Timer& timer(ViewerTimer which) { return timers_[static_cast<std::size_t>(which)]; }
  static gboolean on_timer(gpointer timer);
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
  ScreenAwake awake_;
  std::array<Timer, 2> timers_;
  GObjectPtr<GCancellable> question_;  // the question the page has not answered yet
  ViewerDelegate viewer_;
};

}  // namespace lumaro::window_shell::webkit
