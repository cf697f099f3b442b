// The Linux half of the platform seam (the notice lives in linux_notice.cpp).
#include "platform/platform.h"
#include "shell/application.h"
#include "shell/engine.h"

namespace lumaro::platform {

bool web_engine_available() { return shell::engine_available(); }

void tint_title_bar(shell::Window& window, std::uintptr_t /*native_handle*/) {
  // GTK has no window-manager attributes for this; the shell draws the title
  // bar itself and takes the colours there.
  constexpr shell::Rgba kCaption{0x02, 0x1f, 0x06, 0xff};
  constexpr shell::Rgba kText{0xff, 0xff, 0xff, 0xff};
  window.set_title_bar_colors(kCaption, kText, kCaption);
}

}  // namespace lumaro::platform
