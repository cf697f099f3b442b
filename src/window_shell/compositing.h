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

}  // namespace lumaro::window_shell
