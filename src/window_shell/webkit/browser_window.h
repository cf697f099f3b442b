#pragma once
// A top-level GTK window around one BrowserView: the frame, our own title
// bar, its size, and the window operations of the shell.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "window_shell/engine.h"
#include "window_shell/webkit/browser_view.h"
#include "window_shell/webkit/first_frame.h"
#include "window_shell/webkit/gobject_ptr.h"
#include "window_shell/webkit/notice_dialog.h"
#include "window_shell/webkit/viewer_controls.h"
#include "window_shell/webkit/window_frame.h"

namespace lumaro::window_shell::webkit {

// What the windows of one run share. How the program was launched, for the
// first time a window of ours asks for the focus after the splash: the
// launcher's activation token (Wayland) or startup id, and the launch's X
// server time (the startup id's, else the first window's creation). And a
// notice for the user that title bars show, if there is one.
struct Session {
  std::string activation_token;
  std::optional<std::uint32_t> launch_time;
  std::string notice;
};

class BrowserWindow final : public EngineWindow {
 public:
  // Builds the window into the frame that `options.shown_frame` hands over,
  // or into a new one.
  BrowserWindow(const EngineWindowOptions& options, const ViewContext& context, GdkPixbuf* icon,
                Session& session);
  // The one release path: closes the native window if it is still open.
  ~BrowserWindow() override;

  void show() override;
  void hide() override;
  void set_focus() override;
  void request_attention() override;
  void request_close() override;
  bool is_visible() const override;
  bool is_on_screen() const override;
  void evaluate_script(const std::string& script) override;
  std::string committed_address() const override;
  void load(const std::string& address) override;
  void end_web_process() override;
  void show_own_page(const std::string& html) override;
  void show_notice(const Notice& notice, NoticeAnswer answered) override;
  void close_notice() override;
  void wait_for_page() override;
  void release_hold() override;
  std::optional<std::uintptr_t> native_handle() override;
  void set_title_bar_colors(Rgba caption, Rgba text, Rgba border) override;

 private:
  GtkWidget* frame() const { return frame_->widget(); }
  void add_title_bar(const std::string& title);
  void lift_first_frame_once_painted();
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean on_visibility(GtkWidget*, GdkEventVisibility* event, gpointer self);
  static gboolean on_input(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_key_before_page(GtkWidget*, GdkEventKey* event, gpointer self);

  std::string label_;
  EngineHooks& hooks_;
  std::unique_ptr<WindowFrame> frame_;
  GtkHeaderBar* header_ = nullptr;  // the window's child, or none
  std::unique_ptr<BrowserView> view_;  // none if the window closed before it was made
  std::unique_ptr<ViewerControls> controls_;  // the player's, on its view
  NoticeDialog notice_;
  Session& session_;
  bool presented_ = false;  // has asked for the focus before
  bool covered_ = false;    // wholly behind other windows, where the X server tells
  bool destroyed_ = false;  // the native window is gone; the shell releases us soon
};

}  // namespace lumaro::window_shell::webkit
