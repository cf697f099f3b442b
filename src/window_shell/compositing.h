#pragma once
// Whether web views may composite on the GPU, decided from the GL renderer
// the machine offers.
#include <string_view>

#include "window_shell/engine.h"

namespace lumaro::window_shell {

// What a view that asks for GPU compositing gets on a machine whose GL
// renderer has this name (empty when there is no usable GL at all). A
// software rasteriser (Mesa's llvmpipe, softpipe, swrast; SwiftShader;
// Windows' basic renderer) composites a playing video at several cores'
// worth of CPU, so those machines take the engine's non-accelerated path.
Compositing compositing_for_renderer(std::string_view gl_renderer);

// Whether a player view that composites in software is switched to the GPU
// path while its page is fullscreen, for an engine of this version; if not,
// it composites on the GPU from the start. WebKitGTK draws a fullscreen video
// black on its non-accelerated path (2.50 and 2.54.5 alike), so the view
// takes the GPU path for it. Up to 2.52 the view's policy can change while
// a video plays; 2.54 aborts the web process within 0.1 s of such a change
// (on entering fullscreen, or as the video starts), so there the player's
// view never changes it. Header-only: the backend module links none of the
// shell.
inline bool switches_to_gpu_for_fullscreen(unsigned engine_major, unsigned engine_minor) {
  return engine_major < 2 || (engine_major == 2 && engine_minor < 54);
}

}  // namespace lumaro::window_shell
