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

// Runs in every document of a view that composites in software, before its
// own scripts. The engine fires requestVideoFrameCallback only when it
// composites on the GPU; this calls a page's frame callbacks once for each
// new frame that the video element reports rendered, checked at each
// animation frame while a callback waits.
extern const std::string_view kFrameCallbackScript;

}  // namespace lumaro::window_shell
