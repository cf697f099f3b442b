// The Linux half of the platform seam (the notice lives in linux_notice.cpp).
#include "platform/platform.h"
#include "window_shell/engine.h"

namespace lumaro::platform {

bool web_engine_available() { return window_shell::engine_available(); }

void tint_title_bar(window_shell::Window& window, std::optional<std::uintptr_t> /*native_handle*/,
                    const TitleBarColours& colours) {
  // GTK has no window-manager attributes for this; the shell draws the title
  // bar itself and takes the colours there.
  window.set_title_bar_colors(colours.caption, colours.text, colours.border);
}

}  // namespace lumaro::platform
