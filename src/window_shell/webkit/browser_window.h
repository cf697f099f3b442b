#pragma once
// A top-level GTK window around one BrowserView: the frame, our own title
// bar, its size, and the window operations of the shell.
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "window_shell/engine.h"
#include "window_shell/webkit/browser_view.h"
#include "window_shell/webkit/first_frame.h"
#include "window_shell/webkit/gobject_ptr.h"
#include "window_shell/webkit/viewer_controls.h"

namespace lumaro::window_shell::webkit {

class BrowserWindow final : public EngineWindow {
 public:
  BrowserWindow(const EngineWindowOptions& options, const ViewContext& context, GdkPixbuf* icon);
  // The one release path: closes the native window if it is still open.
  ~BrowserWindow() override;

  void show() override;
  void hide() override;
  void set_focus() override;
  void request_close() override;
  bool is_visible() const override;
  void evaluate_script(const std::string& script) override;
  std::string committed_address() const override;
  void load(const std::string& address) override;
  void show_own_page(const std::string& html) override;
  std::optional<std::uintptr_t> native_handle() override;
  void set_title_bar_colors(Rgba caption, Rgba text, Rgba border) override;

 private:
  GtkWidget* frame() const { return GTK_WIDGET(window_.get()); }
  void add_title_bar(const std::string& title);
  void leave_frameless();
  void set_inner_size(const EngineWindowOptions& options);
  void lift_first_frame_once_painted();
  void show_first_frame_now();
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);

  std::string label_;
  EngineHooks& hooks_;
  GObjectPtr<GtkWindow> window_;
  GtkHeaderBar* header_ = nullptr;  // the window's child, or none
  GtkOverlay* overlay_;  // the window's child: the view, and a first frame over it
  std::unique_ptr<BrowserView> view_;  // none if the window closed before it was made
  std::unique_ptr<ViewerControls> controls_;  // the player's, on its view
  std::unique_ptr<FirstFrame> first_frame_;  // over the view until its page has painted
  bool destroyed_ = false;  // the native window is gone; the shell releases us soon
};

}  // namespace lumaro::window_shell::webkit
