// The splash's first frame from the program's own GTK, before the engine
// module (WebKitGTK and its libraries, 50-150 ms to load) is opened. The
// frame is the one the backend would build (the same sources are built into
// both), so the backend carries on in it as if it had shown it itself.
#include "platform/platform.h"
#include "window_shell/webkit/window_frame.h"

namespace lumaro::platform {

std::optional<window_shell::ShownFrame> show_first_frame(const window_shell::Config& config) {
  namespace webkit = window_shell::webkit;
  for (const window_shell::WindowSettings& settings : config.windows) {
    const window_shell::EngineWindowOptions options = window_shell::engine_options(settings);
    if (!webkit::shows_before_engine(options)) continue;
    if (!webkit::start_gtk(config.app.identifier)) return std::nullopt;  // the engine reports it
    auto frame = std::make_unique<webkit::WindowFrame>(options);
    frame->show_first_frame_now();
    g_info("first frame of `%s` on screen before the engine", settings.label.c_str());
    return window_shell::ShownFrame{settings.label, reinterpret_cast<std::uintptr_t>(frame.release())};
  }
  return std::nullopt;
}

}  // namespace lumaro::platform
