#pragma once
// One web view: its engine settings, the host bridge, and its page-load
// events. The window it sits in is BrowserWindow's.
#include <functional>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "window_shell/engine.h"
#include "window_shell/page_loads.h"
#include "window_shell/webkit/first_frame.h"
#include "window_shell/webkit/gobject_ptr.h"

namespace lumaro::window_shell::webkit {

// What every view of the engine shares.
struct ViewContext {
  std::function<WebKitWebContext*()> web_context;  // made on first use
  const EngineSettings& settings;
  EngineHooks& hooks;
};

// The view's label, for requests that reach the engine without their view.
const char* view_label(WebKitWebView* view);

class BrowserView {
 public:
  BrowserView(const EngineWindowOptions& options, const ViewContext& context);
  ~BrowserView();
  BrowserView(const BrowserView&) = delete;
  BrowserView& operator=(const BrowserView&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
  WebKitWebView* web_view() const { return view_.get(); }
  WebKitUserContentManager* content() const { return content_.get(); }
  // Calls `painted` once, at the next report that a loaded document has
  // painted: its first frame since the load, or since the view was hidden,
  // has reached the window.
  void on_next_paint(std::function<void()> painted);
  // The page as it last finished loading while the view was not on screen,
  // or nothing; taken once.
  CairoSurface take_hidden_frame() { return std::move(hidden_frame_); }
  void load(const std::string& address);
  void evaluate_script(const std::string& script);
  // See EngineWindow::release_hold.
  void release_hold();
  const std::string& committed_address() const { return loads_.committed_address(); }
  void show_own_page(const std::string& html);
  void end_web_process();
  // Ends the page's web process before the view goes, while the window is
  // still whole. See the definition.
  void end_page();

 private:
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  void keep_layout_under_text_scaling();
  static void on_font_resolution(GdkScreen* screen, GParamSpec*, gpointer self);
  static void on_paint_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static void on_snapshot(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* address, GError* error,
                                 gpointer self);
  static gboolean on_tls_error(WebKitWebView*, gchar* address, GTlsCertificate*, GTlsCertificateFlags,
                               gpointer self);
  static void on_responsiveness(WebKitWebView* view, GParamSpec*, gpointer self);
  static void on_request_started(WebKitWebView* view, WebKitWebResource* request, WebKitURIRequest*, gpointer);
  static void on_request_failed(WebKitWebResource* request, GError* error, gpointer view);
  static void on_request_refused_certificate(WebKitWebResource* request, GTlsCertificate*, GTlsCertificateFlags,
                                             gpointer view);
  static void on_request_finished(WebKitWebResource* request, gpointer view);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  bool may_open_bundle(const char* address) const;
  void report_finished_load();

  std::string label_;
  PageLoads loads_;  // what the shell hears of the view's loads; the hold
  std::string first_address_;  // the window's own, loaded by the shell
  std::string bundle_scheme_;
  EngineHooks& hooks_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitWebView> view_;
  GdkScreen* screen_ = nullptr;  // followed for its font resolution, or none
  std::function<void()> painted_;
  GObjectPtr<GCancellable> snapshots_;  // cancelled with the view, or with the load it is for
  CairoSurface hidden_frame_;
  bool ended_ = false;               // end_page() ran
};

}  // namespace lumaro::window_shell::webkit
