#pragma once
// The name of the GL renderer that EGL gives on a display, as a web view's
// compositor would get it there.
#include <gdk/gdk.h>

#include <string>

namespace lumaro::window_shell::webkit {

// GL_RENDERER of an OpenGL ES context on the display's EGL platform (X11 or
// Wayland), e.g. "llvmpipe (LLVM 15.0.6, 256 bits)" or "Mesa Intel(R) UHD
// Graphics 620 (KBL GT2)"; empty when EGL offers no context there.
std::string display_gl_renderer(GdkDisplay* display);

}  // namespace lumaro::window_shell::webkit
