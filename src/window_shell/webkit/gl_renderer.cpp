/*
 * Brings up a throwaway OpenGL ES context on the display's EGL platform, with no window or
 * surface, just long enough to read its renderer string. Each step depends on the one before, and
 * a failure at any of them gives an empty string.
 */
#include "window_shell/webkit/gl_renderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <cstring>

namespace lumaro::window_shell::webkit {
namespace {

EGLDisplay egl_display(GdkDisplay* display) {
  if (GDK_IS_X11_DISPLAY(display)) {
    return eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, gdk_x11_display_get_xdisplay(display), nullptr);
  }
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    return eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR,
                                 gdk_wayland_display_get_wl_display(display), nullptr);
  }
  return EGL_NO_DISPLAY;
}

}  // namespace

std::string display_gl_renderer(GdkDisplay* display) {
  // The display stays initialised: the engine opens the same one for its
  // own compositing, and terminating it could pull it from under the engine.
  const EGLDisplay egl = egl_display(display);
  if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, nullptr, nullptr)) return {};
  const char* extensions = eglQueryString(egl, EGL_EXTENSIONS);
  // The context is made current below with no surface at all, which EGL accepts only with this
  // extension.
  if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context")) return {};
  constexpr EGLint kWanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  // eglChooseConfig succeeds even when nothing matches, so the count is checked as well.
  if (!eglBindAPI(EGL_OPENGL_ES_API) || !eglChooseConfig(egl, kWanted, &config, 1, &configs) || !configs) {
    return {};
  }
  constexpr EGLint kAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  const EGLContext context = eglCreateContext(egl, config, EGL_NO_CONTEXT, kAttributes);
  if (context == EGL_NO_CONTEXT) return {};
  std::string name;
  if (eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    // Copied while the context lives, as the string belongs to GL.
    if (const auto* renderer = glGetString(GL_RENDERER)) name = reinterpret_cast<const char*>(renderer);
    // A context still current would outlive eglDestroyContext, so it is let go first.
    eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(egl, context);
  return name;
}

}  // namespace lumaro::window_shell::webkit
