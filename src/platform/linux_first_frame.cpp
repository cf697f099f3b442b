// The splash's first frame from the program's own GTK, before the engine
// module (WebKitGTK and its libraries, 50-150 ms to load) is opened. The
// frame is the one the backend would build (the same sources are built into
// both), so the backend carries on in it as if it had shown it itself.
#include "platform/platform.h"
#include "window_shell/webkit/window_frame.h"

namespace lumaro::platform {
namespace {

// A later start hands over to the program that runs already (the engine asks
// it on the session bus, under the application id); it shows no splash of
// its own meanwhile. Without a session bus every start runs.
bool another_start_runs(const std::string& application_id) {
  window_shell::webkit::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  GVariant* answer = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", application_id.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000,
      nullptr, nullptr);
  if (!answer) return false;
  gboolean owned = FALSE;
  g_variant_get(answer, "(b)", &owned);
  g_variant_unref(answer);
  return owned;
}

}  // namespace

std::optional<window_shell::ShownFrame> show_first_frame(const window_shell::Config& config) {
  namespace webkit = window_shell::webkit;
  for (const window_shell::WindowSettings& settings : config.windows) {
    const window_shell::EngineWindowOptions options = window_shell::engine_options(settings);
    if (!webkit::shows_before_engine(options)) continue;
    if (!webkit::start_gtk(config.app.identifier)) return std::nullopt;  // the engine reports it
    // After GTK's start, which sets up the log before any thread: the bus has one.
    if (another_start_runs(config.app.identifier)) return std::nullopt;
    auto frame = std::make_unique<webkit::WindowFrame>(options);
    frame->show_first_frame_now();
    g_info("first frame of `%s` on screen before the engine", settings.label.c_str());
    return window_shell::ShownFrame{settings.label, reinterpret_cast<std::uintptr_t>(frame.release())};
  }
  return std::nullopt;
}

}  // namespace lumaro::platform
