#include "window_shell/webkit/browser_view.h"

#include <memory>
#include <span>
#include <utility>

#include "window_shell/compositing.h"
#include "window_shell/page_loads.h"
#include "window_shell/pages.h"  // generated from src/window_shell/pages/
#include "window_shell/text_scale.h"
#include "window_shell/webkit/credentials.h"
#include "window_shell/webkit/downloads.h"
#include "window_shell/user_agent.h"
#include "window_shell/view_navigation.h"

namespace lumaro::window_shell::webkit {
namespace {

constexpr const char* kLabelKey = "lumaro-label";
// The view's BrowserView while it lives, for the signals of its requests,
// which may outlive it.
constexpr const char* kBrowserViewKey = "lumaro-browser-view";
// On a request that failed, or whose certificate was refused: its finish is
// no answer.
constexpr const char* kRequestFailedKey = "lumaro-failed";

// What a server that is gone or out of reach gives: refused, reset, closed
// before its answer ended, timed out, unreachable, its name unknown. A
// cancelled request (WebKitNetworkError), a policy's or CORS's refusal (of
// an answer that came) and a refused certificate say nothing of the server.
bool failed_on_network(const GError* error) {
  if (error->domain == G_RESOLVER_ERROR) {
    return error->code == G_RESOLVER_ERROR_NOT_FOUND || error->code == G_RESOLVER_ERROR_TEMPORARY_FAILURE;
  }
  if (error->domain != G_IO_ERROR) return false;
  switch (error->code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_CONNECTION_CLOSED:  // reset by the peer; a broken pipe, by its value
    case G_IO_ERROR_PARTIAL_INPUT:      // "Connection terminated unexpectedly"
    case G_IO_ERROR_NOT_CONNECTED:
    case G_IO_ERROR_TIMED_OUT:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
      return true;
    default:
      return false;
  }
}

// The first-paint report runs in a script world of its own: the page can
// neither see nor send it.
constexpr const char* kPaintWorld = "lumaro-paint";
constexpr const char* kPaintChannel = "painted";

using FeatureList = BoxedPtr<WebKitFeatureList, webkit_feature_list_unref>;
using UserScript = BoxedPtr<WebKitUserScript, webkit_user_script_unref>;
using MessageReply = BoxedPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

GdkRGBA to_gdk(Rgba color) {
  return {color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
}

struct FeatureSwitch {
  const char* feature;
  bool enabled;
};

// The engine's switches to the effect of the Windows browser arguments:
// http mirrors and the http player site must never be upgraded to https,
// and http content inside a page must run.
constexpr FeatureSwitch kPlainHttpSwitches[] = {
    {"UpgradeKnownHostsToHTTPS", false}, {"UpgradeMixedContent", false},
    {"HTTPSByDefault", false},           {"AllowRunningOfInsecureContent", true},
    {"AllowDisplayOfInsecureContent", true},
};
// The engine's requestVideoFrameCallback never fires in a view that
// composites in software; such views get the frame-callback script instead,
// which leaves an engine's own in place.
constexpr FeatureSwitch kSoftwareCompositingSwitches[] = {{"RequestVideoFrameCallback", false}};

void set_features(WebKitSettings* settings, std::span<const FeatureSwitch> switches) {
  const FeatureList features(webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    for (const FeatureSwitch& wanted : switches) {
      if (g_strcmp0(webkit_feature_get_identifier(feature), wanted.feature) == 0) {
        webkit_settings_set_feature_enabled(settings, feature, wanted.enabled);
      }
    }
  }
}

// The player's view composites on the GPU from the start where the engine
// cannot switch it there for a fullscreen video (see compositing.h).
Compositing view_compositing(const EngineWindowOptions& options) {
  if (options.compositing == Compositing::Software && options.viewer_controls &&
      !switches_to_gpu_for_fullscreen(webkit_get_major_version(), webkit_get_minor_version())) {
    return Compositing::Hardware;
  }
  return options.compositing;
}

GObjectPtr<WebKitSettings> view_settings(const EngineSettings& engine,
                                         const EngineWindowOptions& options) {
  const Compositing compositing = view_compositing(options);
  g_info("%s: compositing %s", options.label.c_str(),
         compositing == Compositing::Software           ? "in software"
         : options.compositing == Compositing::Software ? "on the GPU, for a fullscreen video"
                                                        : "on the GPU");
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_hardware_acceleration_policy(
      settings.get(), compositing == Compositing::Software
                          ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                          : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  set_features(settings.get(), kPlainHttpSwitches);
  // Markup's scripts only: user scripts (the bridge) and evaluate_script
  // run as ever, and the preload scanner leaves the page's scripts alone.
  if (options.starts_held) webkit_settings_set_enable_javascript_markup(settings.get(), FALSE);
  if (compositing == Compositing::Software) set_features(settings.get(), kSoftwareCompositingSwitches);
  const std::string agent =
      site_user_agent(webkit_settings_get_user_agent(settings.get()), engine.product_token);
  webkit_settings_set_user_agent(settings.get(), agent.c_str());
  return settings;
}

// A script in every frame of every document, before the page's own.
void add_document_script(WebKitUserContentManager* content, const char* source) {
  const UserScript script(webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                 nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

// The bridge script and the channel it posts to, answered with a reply; in
// software-composited views also the frame callbacks the engine leaves out.
GObjectPtr<WebKitUserContentManager> view_content(const EngineSettings& settings,
                                                  const EngineWindowOptions& options) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  add_document_script(content.get(), settings.bridge_script.c_str());
  if (view_compositing(options) == Compositing::Software) {
    add_document_script(content.get(), settings.frame_callback_script.c_str());
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content.get(), settings.bridge_handler.c_str(), nullptr);
  return content;
}

// No page zoom by the mouse wheel.
gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
  return (event->state & GDK_CONTROL_MASK) ? TRUE : FALSE;
}

class ScriptReply final : public BridgeReply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(add_ref(context)) {}

  void resolve(const std::string& json) override {
    GObjectPtr<JSCValue> value(jsc_value_new_from_json(context_.get(), json.c_str()));
    webkit_script_message_reply_return_value(reply_.get(), value.get());
  }

 private:
  MessageReply reply_;
  GObjectPtr<JSCContext> context_;
};

}  // namespace

const char* view_label(WebKitWebView* view) {
  return view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey)) : nullptr;
}

BrowserView::BrowserView(const EngineWindowOptions& options, const ViewContext& context)
    : label_(options.label),
      loads_(options.starts_held),
      first_address_(options.url),
      bundle_scheme_(context.settings.scheme),
      hooks_(context.hooks),
      content_(view_content(context.settings, options)),
      snapshots_(g_cancellable_new()) {
  const std::string signal = "script-message-with-reply-received::" + context.settings.bridge_handler;
  g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(on_script_message), this);

  const GObjectPtr<WebKitSettings> settings = view_settings(context.settings, options);
  view_ = ref_sink(WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context.web_context(), "user-content-manager",
      content_.get(), "settings", settings.get(), nullptr)));
  g_object_set_data_full(G_OBJECT(view_.get()), kLabelKey, g_strdup(label_.c_str()), g_free);
  if (options.background) {
    const GdkRGBA background = to_gdk(*options.background);
    webkit_web_view_set_background_color(view_.get(), &background);
  }
  const UserScript paint(webkit_user_script_new_for_world(
      pages::paint_js_text, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
      kPaintWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(content_.get(), paint.get());
  webkit_user_content_manager_register_script_message_handler_in_world(content_.get(), kPaintChannel,
                                                                       kPaintWorld);
  const std::string paint_signal = std::string("script-message-received::") + kPaintChannel;
  g_signal_connect(content_.get(), paint_signal.c_str(), G_CALLBACK(on_paint_message), this);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   this);
  g_signal_connect(view_.get(), "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_.get(), "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), this);
  g_signal_connect(view_.get(), "notify::is-web-process-responsive", G_CALLBACK(on_responsiveness), this);
  g_object_set_data(G_OBJECT(view_.get()), kBrowserViewKey, this);
  g_signal_connect(view_.get(), "resource-load-started", G_CALLBACK(on_request_started), nullptr);
  if (!options.viewer_controls) g_signal_connect(view_.get(), "scroll-event", G_CALLBACK(on_scroll), nullptr);
  g_signal_connect(view_.get(), "authenticate", G_CALLBACK(on_authenticate), nullptr);
  // A window the user cannot resize shows a page made for its exact size.
  if (!options.resizable) keep_layout_under_text_scaling();
  gtk_widget_show(widget());
}

BrowserView::~BrowserView() {
  g_cancellable_cancel(snapshots_.get());
  if (screen_) g_signal_handlers_disconnect_by_data(screen_, this);
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  g_object_set_data(G_OBJECT(view_.get()), kBrowserViewKey, nullptr);
}

void BrowserView::keep_layout_under_text_scaling() {
  screen_ = gtk_widget_get_screen(widget());
  on_font_resolution(screen_, nullptr, this);
  g_signal_connect(screen_, "notify::resolution", G_CALLBACK(on_font_resolution), this);
}

void BrowserView::on_font_resolution(GdkScreen* screen, GParamSpec*, gpointer data) {
  auto* self = static_cast<BrowserView*>(data);
  webkit_web_view_set_zoom_level(self->view_.get(),
                                 zoom_cancelling_text_scale(gdk_screen_get_resolution(screen)));
}

void BrowserView::on_next_paint(std::function<void()> painted) { painted_ = std::move(painted); }

void BrowserView::on_paint_message(WebKitUserContentManager*, WebKitJavascriptResult*,
                                   gpointer data) {
  auto* self = static_cast<BrowserView*>(data);
  if (auto painted = std::exchange(self->painted_, nullptr)) painted();
}

// Kept for the window's first frame when it is shown: the engine paints
// nothing for a page that was hidden until the view has been on screen a
// moment, and nothing at all while a reload of it is pending. The load's
// finished event waits for it, so a reveal on that event shows this load's
// own frame; one that comes once the view is on screen is of no use.
void BrowserView::on_snapshot(GObject* view, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  CairoSurface frame(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error));
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the view, or the load, is gone
  auto* self = static_cast<BrowserView*>(data);
  g_info("the snapshot of a hidden load: %s", frame ? "taken" : error ? error->message : "none");
  if (frame && !gtk_widget_get_mapped(self->widget())) self->hidden_frame_ = std::move(frame);
  self->report_finished_load();
}

void BrowserView::report_finished_load() {
  if (auto address = loads_.hidden_load_done()) hooks_.on_page_load(label_, *address, PageLoadKind::Finished);
}

// A document parsed under the hold never runs its scripts. One whose load
// is still under way (a subresource that takes its time) is stopped: its
// load finishes, and the reload after it brings the page back with them.
void BrowserView::release_hold() {
  if (!loads_.held()) return;
  const bool stop = loads_.release_hold();
  webkit_settings_set_enable_javascript_markup(webkit_web_view_get_settings(view_.get()), TRUE);
  if (stop) webkit_web_view_stop_loading(view_.get());
}

void BrowserView::load(const std::string& address) {
  loads_.shell_load();
  webkit_web_view_load_uri(view_.get(), address.c_str());
}

// The page takes the place of the last committed document, whose address
// the view keeps showing.
void BrowserView::show_own_page(const std::string& html) {
  loads_.request_own_page();
  const std::string& committed = loads_.committed_address();
  webkit_web_view_load_alternate_html(view_.get(), html.c_str(), committed.empty() ? "about:blank" : committed.c_str(),
                                      nullptr);
}

// Reported as ended by us (BY_API), which the shell is not told of.
void BrowserView::end_web_process() { webkit_web_view_terminate_web_process(view_.get()); }

// WebKitGTK 2.50 keeps a page's fullscreen state, made the first time the
// page went fullscreen, past its view: a task the engine queues as the view
// goes then calls into the view that is gone, and the program dies (SIGSEGV)
// once a window that was ever fullscreen closes. Ending the web process
// first resets the page's state, fullscreen included, as a crashed web
// process does; the view then goes without it.
void BrowserView::end_page() {
  if (ended_) return;
  ended_ = true;
  webkit_web_view_terminate_web_process(view_.get());
}

void BrowserView::evaluate_script(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_.get(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

gboolean BrowserView::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                        WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<BrowserView*>(data);
  auto answer = std::make_unique<ScriptReply>(reply, jsc_value_get_context(value));
  std::optional<std::string> body;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    body = text;
    g_free(text);
  }
  // The engine's current address is already the next one while a
  // navigation is under way, and the old document can still post.
  self->hooks_.on_bridge_message(self->label_, self->loads_.committed_address(),
                                 body ? std::optional<std::string_view>(*body) : std::nullopt,
                                 std::move(answer));
  return TRUE;
}

// See PageLoads.
void BrowserView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<BrowserView*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  const std::string address = uri ? uri : "";
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      if (auto finished = self->loads_.hidden_load_done()) {
        // A snapshot still on its way is of the last document: not waited for.
        g_cancellable_cancel(self->snapshots_.get());
        self->snapshots_.reset(g_cancellable_new());
        self->hooks_.on_page_load(self->label_, *finished, PageLoadKind::Finished);
      }
      self->loads_.started();
      break;
    case WEBKIT_LOAD_COMMITTED:
      if (auto started = self->loads_.committed(address)) {
        self->hooks_.on_page_load(self->label_, *started, PageLoadKind::Started);
      }
      break;
    case WEBKIT_LOAD_FINISHED: {
      const auto finished = self->loads_.finished(address, gtk_widget_get_mapped(self->widget()));
      if (finished.report) self->hooks_.on_page_load(self->label_, *finished.report, PageLoadKind::Finished);
      if (finished.take_snapshot) {
        g_info("hidden load of %s finished: reported with its snapshot", address.c_str());
        webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                     self->snapshots_.get(), on_snapshot, self);
      }
      break;
    }
    case WEBKIT_LOAD_REDIRECTED:
      break;
  }
}

bool BrowserView::may_open_bundle(const char* address) const {
  return window_shell::may_open_bundle(bundle_scheme_, address ? address : "", loads_.committed_address(),
                                       first_address_);
}

gboolean BrowserView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* self = static_cast<BrowserView*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // First: it reads the request's address, and each read frees the text
  // the last one returned.
  note_navigation(self->view_.get(), action);
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const ViewNavigation verdict = view_navigation(
      {self->loads_.held_document_navigation(target ? target : ""), self->loads_.own_page_requested(),
       self->may_open_bundle(target)});
  if (verdict == ViewNavigation::Admit ||
      (verdict == ViewNavigation::AskShell && self->hooks_.admit_navigation(self->label_, target ? target : ""))) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A load that we or the user stopped, or one the engine hands elsewhere (a
// download), is no failure to show.
gboolean BrowserView::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* address, GError* error,
                                     gpointer data) {
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD)) {
    return FALSE;
  }
  auto* self = static_cast<BrowserView*>(data);
  return self->hooks_.on_load_failed(self->label_, address ? address : "", LoadFailure::Network);
}

gboolean BrowserView::on_tls_error(WebKitWebView*, gchar* address, GTlsCertificate*, GTlsCertificateFlags,
                                   gpointer data) {
  auto* self = static_cast<BrowserView*>(data);
  return self->hooks_.on_load_failed(self->label_, address ? address : "", LoadFailure::Certificate);
}

// Each request of the page, for EngineHooks::on_resource_load. Its signals
// go with the view (connected to the view as object), and do nothing once
// the BrowserView is gone.
void BrowserView::on_request_started(WebKitWebView* view, WebKitWebResource* request, WebKitURIRequest*,
                                     gpointer) {
  g_signal_connect_object(request, "failed", G_CALLBACK(on_request_failed), view, GConnectFlags(0));
  g_signal_connect_object(request, "failed-with-tls-errors", G_CALLBACK(on_request_refused_certificate), view,
                          GConnectFlags(0));
  g_signal_connect_object(request, "finished", G_CALLBACK(on_request_finished), view, GConnectFlags(0));
}

void BrowserView::on_request_failed(WebKitWebResource* request, GError* error, gpointer view) {
  g_object_set_data(G_OBJECT(request), kRequestFailedKey, GINT_TO_POINTER(1));
  auto* self = static_cast<BrowserView*>(g_object_get_data(G_OBJECT(view), kBrowserViewKey));
  if (!self || !error || !failed_on_network(error)) return;
  const char* address = webkit_web_resource_get_uri(request);
  self->hooks_.on_resource_load(self->label_, address ? address : "", false);
}

void BrowserView::on_request_refused_certificate(WebKitWebResource* request, GTlsCertificate*,
                                                 GTlsCertificateFlags, gpointer) {
  g_object_set_data(G_OBJECT(request), kRequestFailedKey, GINT_TO_POINTER(1));
}

// Finished after no failure, with a response: the server answered. A media
// request that the engine drops before its response finishes with neither.
void BrowserView::on_request_finished(WebKitWebResource* request, gpointer view) {
  if (g_object_get_data(G_OBJECT(request), kRequestFailedKey)) return;
  WebKitURIResponse* response = webkit_web_resource_get_response(request);
  if (!response || webkit_uri_response_get_status_code(response) == 0) return;
  auto* self = static_cast<BrowserView*>(g_object_get_data(G_OBJECT(view), kBrowserViewKey));
  if (!self) return;
  const char* address = webkit_web_resource_get_uri(request);
  self->hooks_.on_resource_load(self->label_, address ? address : "", true);
}

void BrowserView::on_responsiveness(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* self = static_cast<BrowserView*>(data);
  const bool responsive = webkit_web_view_get_is_web_process_responsive(view);
  g_info("%s: the web process %s", self->label_.c_str(), responsive ? "answers again" : "does not answer");
  self->hooks_.on_responsiveness(self->label_, responsive);
}

void BrowserView::on_web_process_terminated(WebKitWebView*,
                                            WebKitWebProcessTerminationReason reason,
                                            gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // never asked for by us
  auto* self = static_cast<BrowserView*>(data);
  g_info("%s: web process %s", self->label_.c_str(),
         reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ended over the memory limit" : "crashed");
  self->hooks_.on_web_process_terminated(self->label_);
}

}  // namespace lumaro::window_shell::webkit
