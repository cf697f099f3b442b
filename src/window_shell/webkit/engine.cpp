// The WebKitGTK backend of the window shell: GTK, one web context for every
// window (the profile and the bundle scheme), and the windows themselves.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "window_shell/audio_mixer.h"
#include "window_shell/engine.h"
#include "window_shell/focus.h"
#include "window_shell/webkit/browser_window.h"
#include "window_shell/webkit/downloads.h"
#include "window_shell/webkit/gl_renderer.h"
#include "window_shell/webkit/gobject_ptr.h"
#include "window_shell/webkit/memory.h"
#include "window_shell/webkit/sandbox.h"
#include "window_shell/webkit/window_frame.h"

namespace lumaro::window_shell::webkit {
namespace {

using Bytes = BoxedPtr<GBytes, g_bytes_unref>;
using Variant = BoxedPtr<GVariant, g_variant_unref>;

// How long a running instance has to answer: an idle GTK loop answers in
// milliseconds, a busy machine's in well under a second.
constexpr int kInstanceAnswerMs = 2000;

enum class RunningInstance { Absent, Activated, Silent };

// GApplication's object path for an application id.
std::string application_path(const std::string& id) {
  std::string path = "/" + id;
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

// Asks the bus who owns the application's name and, if anyone does, asks
// that process to activate, as GApplication's remote activation does.
RunningInstance activate_running_instance(GDBusConnection* bus, const std::string& id) {
  GError* error = nullptr;
  Variant owner(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "GetNameOwner",
                                            g_variant_new("(s)", id.c_str()), G_VARIANT_TYPE("(s)"),
                                            G_DBUS_CALL_FLAGS_NONE, kInstanceAnswerMs, nullptr, &error));
  if (!owner) {
    g_clear_error(&error);  // nobody has it (or the bus is slow): this start registers
    return RunningInstance::Absent;
  }
  const char* name = nullptr;
  g_variant_get(owner.get(), "(&s)", &name);
  Variant answer(g_dbus_connection_call_sync(
      bus, name, application_path(id).c_str(), "org.freedesktop.Application", "Activate",
      g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kInstanceAnswerMs, nullptr, &error));
  if (answer) return RunningInstance::Activated;
  const bool silent = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
  g_info("the running instance: %s", error->message);
  g_error_free(error);
  // Any other error: it went meanwhile, and this start takes its place.
  return silent ? RunningInstance::Silent : RunningInstance::Absent;
}

class WebKitEngine final : public Engine {
 public:
  Result start(const EngineSettings& settings, EngineHooks& hooks) override {
    settings_ = settings;
    hooks_ = &hooks;
    // Already done where the program showed a first frame.
    if (!start_gtk(settings.application_id)) return Result::failure("cannot open the display");
    keep_launch_activation();
    mix_media_audio_apart();
    play_hls_natively();
    const auto sandboxed = check_sandbox();
    if (!sandboxed) return Result::failure(sandboxed.error());
    sandboxed_ = *sandboxed;
    if (!sandboxed_) session_.notice = kNoSandboxNotice;
    if (settings.window_icon.size() == 32 * 32 * 4) {
      const Bytes pixels(g_bytes_new_static(settings.window_icon.data(), settings.window_icon.size()));
      icon_.reset(gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4));
    }
    return Done{};
  }

  Outcome<std::unique_ptr<EngineWindow>> create_window(const EngineWindowOptions& options) override {
    const ViewContext views{[this] { return web_context(); }, settings_, *hooks_};
    auto window = std::make_unique<BrowserWindow>(options, views, icon_.get(), session_);
    g_info("window `%s` made, its page loading", options.label.c_str());
    // What media controls (MPRIS) call us: the product's name, not the
    // application id. Once GTK has made its hidden leader window with the
    // first window, which would otherwise take the name as its title.
    if (!g_get_application_name() || g_strcmp0(g_get_application_name(), g_get_prgname()) == 0) {
      g_set_application_name(settings_.application_name.c_str());
    }
    return std::unique_ptr<EngineWindow>(std::move(window));
  }

  // The desktop's own single-instance means: the application id as a unique
  // name on the session bus. The first process owns it; a later one asks it
  // to activate (bring its windows forward) and ends. Without a session bus
  // every start runs. The running one is asked here first, with a short
  // limit: GApplication's own registration would wait 25 s for a first
  // process that holds the name but does not answer (stopped, or hung), and
  // then start a second player beside it.
  bool hand_over_to_running_instance() override {
    GError* error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
      g_info("no single-instance registration: %s", error->message);
      g_error_free(error);
      return false;
    }
    switch (activate_running_instance(bus.get(), settings_.application_id)) {
      case RunningInstance::Activated:
        return true;
      case RunningInstance::Silent:
        std::fprintf(stderr, "lumaro: %s runs already but does not answer; this start ends\n",
                     settings_.application_name.c_str());
        return true;
      case RunningInstance::Absent:
        break;
    }
    application_.reset(g_application_new(settings_.application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    g_signal_connect(application_.get(), "activate", G_CALLBACK(on_activate), nullptr);
    if (!g_application_register(application_.get(), nullptr, &error)) {
      g_info("no single-instance registration: %s", error->message);
      g_error_free(error);
      return false;
    }
    if (!g_application_get_is_remote(application_.get())) return false;
    // Another start took the name between the question and the registration.
    g_application_activate(application_.get());
    // The request is only queued on the bus's thread: sent before this
    // process ends, or a busy machine loses it.
    g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
    return true;
  }

  std::string gl_renderer() override {
    std::string renderer = display_gl_renderer(gdk_display_get_default());
    g_info("GL renderer: \"%s\"", renderer.c_str());
    return renderer;
  }

 private:
  // Each media element's pipeline takes its clock from its own audio sink.
  // With a sound server, pulsesink's clock runs ahead on its estimate until
  // the server really starts the new stream (about 1.9 s later on a null
  // sink), then holds still until the stream catches up: a still picture
  // after every start. PipeWire reports a new stream unmuted, which unmutes
  // the element, and the autoplay policy then pauses it on its first frame.
  // The engine's own audio mixer feeds every element into one pipeline of
  // its own with the sound server's sink: the elements' pipelines run on the
  // system clock and keep their mute. Web processes inherit it; a value the
  // user set stays. Not on engines whose mixer aborts (audio_mixer.h).
  static void mix_media_audio_apart() {
    if (!mixes_media_audio_apart(webkit_get_major_version(), webkit_get_minor_version())) return;
    g_setenv("WEBKIT_GST_ENABLE_AUDIO_MIXER", "1", FALSE);
  }

  // `<video src=….m3u8>` and canPlayType("application/vnd.apple.mpegurl")
  // as Chromium answers them ("maybe"): the engine leaves GStreamer's HLS
  // demuxers unused unless asked. Web processes inherit it through the
  // sandbox; a value the user set stays.
  static void play_hls_natively() { g_setenv("WEBKIT_GST_ENABLE_HLS_SUPPORT", "1", FALSE); }

  // The site window's first focus request is part of the same launch as
  // the splash, which GTK gave the startup id (start_gtk puts it back for
  // this). GTK 3 does not read the Wayland token. Web processes inherit
  // neither.
  void keep_launch_activation() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
      const char* value = g_getenv(name);
      if (!value || !*value) continue;
      if (session_.activation_token.empty()) session_.activation_token = value;
      if (!session_.launch_time) session_.launch_time = startup_id_time(value);
    }
    g_unsetenv("XDG_ACTIVATION_TOKEN");
    g_unsetenv("DESKTOP_STARTUP_ID");
  }

  // Made with the first view, not at start: it takes 70-130 ms, which the
  // splash's first frame does not wait for.
  WebKitWebContext* web_context() {
    if (context_) return context_.get();
    GObjectPtr<WebKitWebsiteDataManager> data(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
        WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
        settings_.profile_directory.c_str(), "base-cache-directory",
        settings_.cache_directory.c_str(), nullptr)));
    const MemoryPressureSettings memory = web_process_memory_settings();
    context_.reset(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                   data.get(), "memory-pressure-settings",
                                                   memory.get(), nullptr)));
    if (sandboxed_) enable_sandbox(context_.get());
    webkit_web_context_register_uri_scheme(context_.get(), settings_.scheme.c_str(),
                                           on_scheme_request, this, nullptr);
    // A local scheme: no remote document may load, embed or read its files.
    webkit_security_manager_register_uri_scheme_as_local(
        webkit_web_context_get_security_manager(context_.get()), settings_.scheme.c_str());
    downloads_ = std::make_unique<Downloads>(context_.get(), *hooks_);
    g_info("web context made");
    return context_.get();
  }

  // A second start: every window on screen (the player, or the splash while
  // it looks for a mirror) comes to the front, a minimized one too.
  static void on_activate(GApplication*, gpointer) {
    const BoxedPtr<GList, g_list_free> windows(gtk_window_list_toplevels());
    for (GList* item = windows.get(); item; item = item->next) {
      GtkWindow* window = GTK_WINDOW(item->data);
      if (!gtk_widget_get_visible(GTK_WIDGET(window))) continue;
      GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
      const guint32 time = native && GDK_IS_X11_WINDOW(native) ? gdk_x11_get_server_time(native) : GDK_CURRENT_TIME;
      gtk_window_present_with_time(window, time);
    }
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
  Session session_;
  bool sandboxed_ = false;
  GObjectPtr<GApplication> application_;
};

}  // namespace
}  // namespace lumaro::window_shell::webkit

extern "C" __attribute__((visibility("default"))) lumaro::window_shell::Engine* lumaro_create_engine() {
  return new lumaro::window_shell::webkit::WebKitEngine();
}
