#pragma once
// A top-level GTK window around one BrowserView: the frame, our own title
// bar, its size, and the window operations of the shell.
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "window_shell/engine.h"
#include "window_shell/webkit/browser_view.h"
#include "window_shell/webkit/first_frame.h"
#include "window_shell/webkit/window_frame.h"

namespace lumaro::window_shell::webkit {

class BrowserWindow final : public EngineWindow {
 public:
  // Builds the window into the frame that `options.shown_frame` hands over,
  // or into a new one.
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
  GtkWidget* frame() const { return frame_->widget(); }
  void add_title_bar(const std::string& title);
  void lift_first_frame_once_painted();
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);

  std::string label_;
  EngineHooks& hooks_;
  std::unique_ptr<WindowFrame> frame_;
  GtkHeaderBar* header_ = nullptr;  // the window's child, or none
  std::unique_ptr<BrowserView> view_;  // none if the window closed before it was made
  bool destroyed_ = false;  // the native window is gone; the shell releases us soon
};

}  // namespace lumaro::window_shell::webkit
