#include "load_supervisor.h"

#include <system_error>
#include <thread>

namespace lumaro {

LoadAction on_page_load(LoadCounter& counter, std::string_view label, window_shell::PageLoadKind kind) {
  if (label != kSiteLabel || kind != window_shell::PageLoadKind::Finished) return LoadAction::None;
  const std::uint32_t before = counter.fetch_add(1, std::memory_order_seq_cst);
  return before == 0 ? LoadAction::Reload : LoadAction::Reveal;
}

window_shell::PageLoadHandler load_supervisor(std::shared_ptr<LoadCounter> counter) {
  return [counter = std::move(counter)](window_shell::Window& view, const window_shell::PageLoadEvent& event) {
    switch (on_page_load(*counter, view.label(), event.kind)) {
      case LoadAction::None:
        break;
      case LoadAction::Reload:
        // The load that the user sees runs the page's own scripts: the
        // player starts once, in it.
        view.release_hold();
        view.evaluate_script(std::string(kReloadScript));
        break;
      case LoadAction::Reveal:
        reveal(view.app(), event.recovery ? RevealFocus::Attention : RevealFocus::Raise);
        break;
    }
  };
}

void reveal(const window_shell::AppHandle& app, RevealFocus focus) {
  if (auto site = app.window(kSiteLabel)) {
    // Shown before its first load has finished (the watchdog): what loads
    // now is what the user sees, and it may play.
    site->release_hold();
    site->show();
    if (focus == RevealFocus::Raise) {
      site->set_focus();
    } else {
      site->request_attention();
    }
  }
  if (auto splash = app.window(kSplashLabel)) splash->request_close();
}

void start_reveal_watchdog(window_shell::AppHandle app) {
  try {
    std::thread([app = std::move(app)] {
      std::this_thread::sleep_for(kRevealDelay);
      reveal(app);
    }).detach();
  } catch (const std::system_error&) {
    // Out of threads: the supervisor still reveals the window after its
    // second finished load.
  }
}

}  // namespace lumaro
