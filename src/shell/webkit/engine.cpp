// The WebKitGTK backend of the window shell: GTK windows with one web view
// each, the bundle scheme, the host bridge and page-load events.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "shell/engine.h"
#include "shell/webkit/gobject_ptr.h"

namespace lumaro::shell::webkit {
namespace {

// The constructor of WebKitWindow stores the window's label on its web view under this key, and
// on_scheme_request reads it back to learn which window is asking.
constexpr const char* kLabelKey = "lumaro-label";

GdkRGBA to_gdk(Rgba color) {
  // GDK wants channels from 0 to 1. Dividing by 255.0 rather than 255 keeps the fraction: 51
  // becomes 0.2, where integer division would give 0.
  return {color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
}

std::string css_color(Rgba color) {
  char text[32];
  std::snprintf(text, sizeof text, "rgba(%u,%u,%u,%.3f)", color.red, color.green, color.blue,
                color.alpha / 255.0);
  return text;
}

// Adds a provider beside those already on the widget instead of replacing them, so separate rules
// for one widget add up; where two set the same property, the one added last wins at this equal
// priority. The style context takes its own reference, so the local one may go at the end. The
// rules reach this widget alone, not its children.
void apply_css(GtkWidget* widget, const std::string& css) {
  GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The engine's switches to the effect of the Windows browser arguments:
// http mirrors and the http player site must never be upgraded to https,
// and http content inside a page must run.
void allow_plain_http(WebKitSettings* settings) {
  struct Switch {
    const char* feature;
    bool enabled;
  };
  constexpr Switch kSwitches[] = {
      {"UpgradeKnownHostsToHTTPS", false}, {"UpgradeMixedContent", false},
      {"HTTPSByDefault", false},           {"AllowRunningOfInsecureContent", true},
      {"AllowDisplayOfInsecureContent", true},
  };
  // Features are looked up by name at run time, so a switch that the installed WebKitGTK does not
  // list is passed over without an error. The list owns its features, which is why it is released
  // after the loop.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    for (const Switch& wanted : kSwitches) {
      if (g_strcmp0(webkit_feature_get_identifier(feature), wanted.feature) == 0) {
        webkit_settings_set_feature_enabled(settings, feature, wanted.enabled);
      }
    }
  }
  webkit_feature_list_unref(features);
}

// --- Bridge replies -----------------------------------------------------------

class ScriptReply final : public BridgeReply {
 public:
  // Both references let the answer be given after the signal handler has returned. The context is
  // kept because resolve has to create its value inside the page's own JavaScript context.
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(add_ref(context)) {}
  ~ScriptReply() override { webkit_script_message_reply_unref(reply_); }

  void resolve(const std::string& json) override {
    // The text is parsed as JSON, so the page receives {"ok":true} as an object, and a plain
    // string must arrive here already in quotes.
    GObjectPtr<JSCValue> value(jsc_value_new_from_json(context_.get(), json.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }
  void reject(const std::string& text) override {
    webkit_script_message_reply_return_error_message(reply_, text.c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

// --- Windows ------------------------------------------------------------------

class WebKitWindow final : public EngineWindow {
 public:
  WebKitWindow(const EngineWindowOptions& options, WebKitWebContext* context,
               const EngineSettings& settings, EngineHooks& hooks, GdkPixbuf* icon)
      : label_(options.label), hooks_(hooks) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // This reference is separate from the one GTK holds on a top-level window. It is given back
    // either in the destructor or in on_destroy, depending on which side ends the window first.
    g_object_ref_sink(window_);  // ours until destroyed
    gtk_window_set_title(window_, options.title.c_str());
    gtk_window_set_decorated(window_, options.decorated);
    gtk_window_set_resizable(window_, options.resizable);
    gtk_window_set_focus_on_map(window_, options.focus);
    if (options.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    if (icon) gtk_window_set_icon(window_, icon);

    if (options.decorated) {
      // A title bar of our own, so it can take the site's colours on every
      // desktop, as the Windows frame does.
      header_ = GTK_HEADER_BAR(gtk_header_bar_new());
      gtk_header_bar_set_title(header_, options.title.c_str());
      gtk_header_bar_set_show_close_button(header_, TRUE);
      // Has to come before the window is shown, as GTK may not honour a title bar set on a visible
      // window.
      gtk_window_set_titlebar(window_, GTK_WIDGET(header_));
    }

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    WebKitUserScript* bridge = webkit_user_script_new(
        settings.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), bridge);
    webkit_user_script_unref(bridge);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content.get(), settings.bridge_handler.c_str(), nullptr);
    // The part after "::" limits the callback to messages of that one handler. With a handler
    // named "bridge" the signal is "script-message-with-reply-received::bridge", so the name must
    // match the registered one exactly.
    std::string signal = "script-message-with-reply-received::" + settings.bridge_handler;
    g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(on_script_message), this);

    GObjectPtr<WebKitSettings> view_settings(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(view_settings.get(), FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(view_settings.get(), FALSE);
    webkit_settings_set_hardware_acceleration_policy(
        view_settings.get(), options.compositing == Compositing::Software
                                 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    allow_plain_http(view_settings.get());

    // The context and the content manager can be given to a view only while it is constructed, so
    // both are prepared above and passed as properties here.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", content.get(), "settings",
                                         view_settings.get(), nullptr));
    // The view owns this copy and frees it with g_free, so the label can be read for as long as
    // the view exists, independently of label_.
    g_object_set_data_full(G_OBJECT(view_), kLabelKey, g_strdup(label_.c_str()), g_free);
    if (options.background) {
      GdkRGBA background = to_gdk(*options.background);
      webkit_web_view_set_background_color(view_, &background);
      apply_css(GTK_WIDGET(window_), "window { background-color: " +
                                         css_color(*options.background) + "; }");
    }
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "scroll-event", G_CALLBACK(on_scroll), nullptr);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

    size_window(options);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

    // Loading starts after load-changed is connected, so the first navigation is reported too. It
    // does not wait for the window to be shown: a window created hidden loads its page meanwhile.
    webkit_web_view_load_uri(view_, options.url.c_str());
    // gtk_widget_show does not reach into children, so the view and the header are shown here one
    // by one. A later show() then needs to touch only the window.
    gtk_widget_show(GTK_WIDGET(view_));
    if (header_) gtk_widget_show(GTK_WIDGET(header_));
    if (options.visible) gtk_widget_show(GTK_WIDGET(window_));
  }

  ~WebKitWindow() override {
    // window_ is null when GTK destroyed the window first and on_destroy has done the work.
    // Otherwise the handlers go before gtk_widget_destroy, which would run on_destroy and call the
    // hooks from inside this destructor.
    if (window_) {
      g_signal_handlers_disconnect_by_data(window_, this);
      g_signal_handlers_disconnect_by_data(view_, this);
      gtk_widget_destroy(GTK_WIDGET(window_));
      g_object_unref(window_);
    }
  }

  void show() override { gtk_widget_show(GTK_WIDGET(window_)); }
  void hide() override { gtk_widget_hide(GTK_WIDGET(window_)); }

  void set_focus() override {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    // Presenting a window would also show a hidden one or restore a minimised one, so both are
    // left as they are. A window that is not realised has no native window yet.
    if (!gtk_widget_get_visible(GTK_WIDGET(window_)) || !native) return;
    if (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) return;
    // X11 window managers compare timestamps to decide whether a window may take the focus, so the
    // server's present time is used there. Other displays have no such call.
    guint32 time = GDK_IS_X11_WINDOW(native) ? gdk_x11_get_server_time(native) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(window_, time);
  }

  // Acts like a click on the close button. The end of the window is reported through on_destroy,
  // not by this call.
  void request_close() override { gtk_window_close(window_); }

  bool is_visible() const override { return gtk_widget_get_visible(GTK_WIDGET(window_)); }

  void evaluate_script(const std::string& script) override {
    // Returns before the script has run, and with no callback its result and errors are dropped.
    // The length -1 means the text ends at its first NUL.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  std::optional<std::uintptr_t> native_handle() override {
    // Realising creates the native window without showing it, so a hidden window has an id as
    // well. On Wayland there is no X11 window and the answer is empty.
    gtk_widget_realize(GTK_WIDGET(window_));
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!native || !GDK_IS_X11_WINDOW(native)) return std::nullopt;
    return static_cast<std::uintptr_t>(gdk_x11_window_get_xid(native));
  }

  void set_title_bar_colors(Rgba caption, Rgba text, Rgba border) override {
    if (!header_) return;
    apply_css(GTK_WIDGET(header_),
              "headerbar { background: " + css_color(caption) + "; border-color: " +
                  css_color(border) + "; box-shadow: none; }");
    apply_css(GTK_WIDGET(window_), "decoration { border-color: " + css_color(border) + "; }");
    paint_header_text(GTK_WIDGET(header_), "* { color: " + css_color(text) + "; }");
  }

 private:
  // The inner size is the web view's: a title bar of our own comes on top.
  void size_window(const EngineWindowOptions& options) {
    int title_bar = 0;
    // The natural height is added below because the default size covers the title bar too: a view
    // 600 high under a bar of 46 asks for 646.
    if (header_) gtk_widget_get_preferred_height(GTK_WIDGET(header_), nullptr, &title_bar);
    if (options.resizable) {
      gtk_window_set_default_size(window_, options.inner_size.width,
                                  options.inner_size.height + title_bar);
    } else {
      // GTK sizes a fixed window by what its content requests, not by the default size, so the
      // request goes on the view and needs no title-bar height.
      gtk_widget_set_size_request(GTK_WIDGET(view_), options.inner_size.width,
                                  options.inner_size.height);
    }
    if (options.min_inner_size) {
      gtk_widget_set_size_request(GTK_WIDGET(view_), options.min_inner_size->width,
                                  options.min_inner_size->height);
    }
  }

  // A provider works on one widget only, so the text colour is added to the widget and then, level
  // by level, to the children its container lists. Widgets added afterwards are not coloured.
  static void paint_header_text(GtkWidget* widget, const std::string& css) {
    apply_css(widget, css);
    if (GTK_IS_CONTAINER(widget)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
      for (GList* child = children; child; child = child->next) {
        paint_header_text(GTK_WIDGET(child->data), css);
      }
      g_list_free(children);
    }
  }

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<WebKitWindow*>(data);
    auto answer = std::make_unique<ScriptReply>(reply, jsc_value_get_context(value));
    // Wrong input is resolved, not rejected, so the page gets an ordinary reply object with ok set
    // to false.
    if (!jsc_value_is_string(value)) {
      answer->resolve(R"({"ok":false,"error":"invalid IPC message"})");
      return TRUE;
    }
    char* body = jsc_value_to_string(value);
    const char* document = webkit_web_view_get_uri(self->view_);
    // The hook takes over the answer and may use it after this returns. The body is freed right
    // after the call, so whatever is needed later must be copied. Returning TRUE tells WebKit that
    // the reply is taken care of.
    self->hooks_.on_bridge_message(self->label_, document ? document : "", body,
                                   std::move(answer));
    g_free(body);
    return TRUE;
  }

  // One started and one finished event per top-level navigation, a failed
  // one included: the engine's error page is part of the failed load.
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitWindow*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    std::string address = uri ? uri : "";
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        self->navigating_ = true;
        break;
      case WEBKIT_LOAD_COMMITTED:
        // Reported at commit and not at the start, as redirects are settled by then: a request for
        // one address that is redirected to another reports the second.
        if (self->navigating_) self->hooks_.on_page_load(self->label_, address, PageLoadKind::Started);
        break;
      case WEBKIT_LOAD_FINISHED:
        // The flag ties a finish to the start before it, so a finish with no new start is dropped.
        if (!self->navigating_) break;
        self->navigating_ = false;
        self->hooks_.on_page_load(self->label_, address, PageLoadKind::Finished);
        break;
      case WEBKIT_LOAD_REDIRECTED:
        break;
    }
  }

  // No page zoom by the mouse wheel.
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
    // TRUE ends the signal here, so the view does not see a wheel turn made with Ctrl held; plain
    // scrolling goes on to it.
    return (event->state & GDK_CONTROL_MASK) ? TRUE : FALSE;
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<WebKitWindow*>(data);
    // Kept in a local because the hook below may delete self, and the reference still has to be
    // released afterwards. With window_ cleared first, a destructor run by that hook leaves the
    // window alone.
    GtkWindow* window = self->window_;
    self->window_ = nullptr;  // already being destroyed
    g_signal_handlers_disconnect_by_data(self->view_, self);
    // A copy, since label_ would vanish while the hook still reads it if the hook deletes self.
    std::string label = self->label_;
    self->hooks_.on_window_destroyed(label);  // may delete self
    g_object_unref(window);
  }

  std::string label_;
  EngineHooks& hooks_;
  GtkWindow* window_ = nullptr;
  GtkHeaderBar* header_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool navigating_ = false;
};

// --- The engine ---------------------------------------------------------------

class WebKitEngine final : public Engine {
 public:
  Result start(const EngineSettings& settings, EngineHooks& hooks) override {
    settings_ = settings;
    hooks_ = &hooks;
    // The desktop matches windows to the application by this name.
    g_set_prgname(settings.application_id.c_str());
    // Unlike gtk_init, this returns when no display can be opened, so the caller gets a failure
    // and the process goes on.
    if (!gtk_init_check(nullptr, nullptr)) return Result::failure("cannot open the display");
    gdk_set_program_class(settings.application_id.c_str());  // after init, which sets its own

    GObjectPtr<WebKitWebsiteDataManager> data(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
        WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
        settings.profile_directory.c_str(), "base-cache-directory",
        settings.cache_directory.c_str(), nullptr)));
    context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
    webkit_web_context_register_uri_scheme(context_.get(), settings.scheme.c_str(), on_scheme_request,
                                           this, nullptr);
    // 32 rows of 32 pixels at 4 bytes are 4096 bytes. With any other size, empty included, icon_
    // stays null and windows are created without an icon.
    if (settings.window_icon.size() == 32 * 32 * 4) {
      // No copy is made here, and the pixbuf keeps referring to these bytes, so the icon data
      // passed to start must outlive icon_.
      GBytes* pixels = g_bytes_new_static(settings.window_icon.data(), settings.window_icon.size());
      icon_.reset(gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4));
      g_bytes_unref(pixels);
    }
    return Done{};
  }

  Outcome<std::unique_ptr<EngineWindow>> create_window(const EngineWindowOptions& options) override {
    // Needs a successful start() before it, which sets the context and the hooks used here; hooks_
    // is dereferenced without a check.
    return std::unique_ptr<EngineWindow>(
        new WebKitWindow(options, context_.get(), settings_, *hooks_, icon_.get()));
  }

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    // A request may come without a view, and a view without a label; both reach the hook as an
    // empty label.
    const char* label = view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey))
                             : nullptr;
    Response response =
        self->hooks_->serve_scheme(label ? label : "", webkit_uri_scheme_request_get_uri(request));

    // g_bytes_new copies the body, as WebKit may read the stream after this function has returned
    // and the response is gone.
    GBytes* body = g_bytes_new(response.body.data(), response.body.size());
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
    g_bytes_unref(body);
    GObjectPtr<WebKitURISchemeResponse> answer(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
      // WebKit takes the content type through a call of its own, so the header, matched in any
      // letter case, is used for that and still added to the list. Appending keeps repeated header
      // names.
      if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
        webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
      }
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
  }

  EngineSettings settings_;
  EngineHooks* hooks_ = nullptr;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<GdkPixbuf> icon_;
};

}  // namespace
}  // namespace lumaro::shell::webkit

// C linkage keeps the name unmangled and the visibility exports it, so a program that opens this
// as a module can find it by name. The caller owns the returned engine and must call start()
// before it creates windows.
extern "C" __attribute__((visibility("default"))) lumaro::shell::Engine* lumaro_create_engine() {
  return new lumaro::shell::webkit::WebKitEngine();
}
