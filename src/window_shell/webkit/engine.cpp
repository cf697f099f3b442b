// The WebKitGTK backend of the window shell: GTK, one web context for every
// window (the profile and the bundle scheme), and the windows themselves.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "window_shell/engine.h"
#include "window_shell/webkit/browser_window.h"
#include "window_shell/webkit/downloads.h"
#include "window_shell/webkit/gl_renderer.h"
#include "window_shell/webkit/gobject_ptr.h"
#include "window_shell/webkit/sandbox.h"
#include "window_shell/webkit/window_frame.h"

namespace lumaro::window_shell::webkit {
namespace {

using Bytes = BoxedPtr<GBytes, g_bytes_unref>;

class WebKitEngine final : public Engine {
 public:
  Result start(const EngineSettings& settings, EngineHooks& hooks) override {
    settings_ = settings;
    hooks_ = &hooks;
    // Already done where the program showed a first frame.
    if (!start_gtk(settings.application_id)) return Result::failure("cannot open the display");
    if (settings.window_icon.size() == 32 * 32 * 4) {
      const Bytes pixels(g_bytes_new_static(settings.window_icon.data(), settings.window_icon.size()));
      icon_.reset(gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4));
    }
    return Done{};
  }

  Outcome<std::unique_ptr<EngineWindow>> create_window(const EngineWindowOptions& options) override {
    const ViewContext views{[this] { return web_context(); }, settings_, *hooks_};
    auto window = std::make_unique<BrowserWindow>(options, views, icon_.get());
    g_info("window `%s` made, its page loading", options.label.c_str());
    return std::unique_ptr<EngineWindow>(std::move(window));
  }

  std::string gl_renderer() override {
    std::string renderer = display_gl_renderer(gdk_display_get_default());
    g_info("GL renderer: \"%s\"", renderer.c_str());
    return renderer;
  }

 private:
  // Made with the first view, not at start: it takes 70-130 ms, which the
  // splash's first frame does not wait for.
  WebKitWebContext* web_context() {
    if (context_) return context_.get();
    GObjectPtr<WebKitWebsiteDataManager> data(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
        WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
        settings_.profile_directory.c_str(), "base-cache-directory",
        settings_.cache_directory.c_str(), nullptr)));
    context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
    enable_sandbox(context_.get());
    webkit_web_context_register_uri_scheme(context_.get(), settings_.scheme.c_str(),
                                           on_scheme_request, this, nullptr);
    // A local scheme: no remote document may load, embed or read its files.
    webkit_security_manager_register_uri_scheme_as_local(
        webkit_web_context_get_security_manager(context_.get()), settings_.scheme.c_str());
    downloads_ = std::make_unique<Downloads>(context_.get(), *hooks_);
    g_info("web context made");
    return context_.get();
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    g_debug("serving %s", webkit_uri_scheme_request_get_uri(request));
    const char* label = view_label(webkit_uri_scheme_request_get_web_view(request));
    const SchemeResponse response =
        self->hooks_->serve_scheme(label ? label : "", webkit_uri_scheme_request_get_uri(request));

    const Bytes body(g_bytes_new(response.body.data(), response.body.size()));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
    GObjectPtr<WebKitURISchemeResponse> answer(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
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
  std::unique_ptr<Downloads> downloads_;  // after the context, so it goes first
  GObjectPtr<GdkPixbuf> icon_;
};

}  // namespace
}  // namespace lumaro::window_shell::webkit

extern "C" __attribute__((visibility("default"))) lumaro::window_shell::Engine* lumaro_create_engine() {
  return new lumaro::window_shell::webkit::WebKitEngine();
}
