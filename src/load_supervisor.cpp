#include "load_supervisor.h"

#include <system_error>
#include <thread>

#include "site_command.h"

namespace lumaro {

LoadAction on_page_load(LoadCounter& counter, std::string_view label, window_shell::PageLoadKind kind) {
  if (label != kSiteLabel || kind != window_shell::PageLoadKind::Finished) return LoadAction::None;
  // fetch_add answers the count before this load, so only one caller sees 0 and reloads, even when
  // events come from several threads.
  const std::uint32_t before = counter.fetch_add(1, std::memory_order_seq_cst);
  return before == 0 ? LoadAction::Reload : LoadAction::Reveal;
}

namespace {

// The searches of the page's requests asked for so far; one that is no
// longer the last (its mirror answered in its grace) builds nothing. A
// search for a lost page (id 0) is always made: its finder hands over, and
// the hand-off moves nothing once the page has answered.
using SearchCounter = std::atomic<std::uint64_t>;

// Opens the finder after `pause`, on a thread of its own (as open_site
// builds the site window on a worker): not from inside the engine's load
// signal, and without holding a worker through the pause. The
// finder of the last search may still be closing for a moment; one that
// still runs (built after that search ended) serves this one. Nothing is
// built once the site window is gone, or once the search `id` has ended.
void start_search(window_shell::AppHandle app, std::chrono::milliseconds pause,
                  std::shared_ptr<SearchCounter> searches, std::uint64_t id) {
  try {
    std::thread([app = std::move(app), pause, searches = std::move(searches), id] {
      std::this_thread::sleep_for(pause);
      for (int waited = 0; waited < 100 && app.window(kFinderLabel); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (id != 0 && searches->load() != id) return;
      if (app.window(kSiteLabel) && !app.window(kFinderLabel)) (void)app.build_window(finder_window());
    }).detach();
  } catch (const std::system_error&) {
    // Out of threads: the player's page stays on our dead end, whose
    // button tries the mirror again.
  }
}

// The player's mirror, by the site window's finished loads and its page's
// requests. A certificate refused says nothing of whether the mirror answers.
window_shell::MirrorFailover::Step mirror_step(window_shell::MirrorFailover& failover,
                                               const window_shell::PageLoadEvent& event) {
  const bool failed = event.failure == window_shell::LoadFailure::Network;
  switch (event.kind) {
    case window_shell::PageLoadKind::Started:
      break;
    case window_shell::PageLoadKind::Finished:
      if (event.failure != window_shell::LoadFailure::Certificate) return failover.on_finished_load(event.address, failed);
      break;
    case window_shell::PageLoadKind::Resource:
      return failover.on_resource(event.address, !failed);
  }
  return window_shell::MirrorFailover::Step::None;
}

void watch_mirror(window_shell::MirrorFailover& failover, const std::shared_ptr<SearchCounter>& searches,
                  window_shell::Window& view,
                  const window_shell::PageLoadEvent& event) {
  if (view.label() != kSiteLabel) return;
  switch (mirror_step(failover, event)) {
    case window_shell::MirrorFailover::Step::None:
      break;
    case window_shell::MirrorFailover::Step::Look:
      start_search(view.app(), failover.pause(), searches, failover.page_lost() ? 0 : searches->fetch_add(1) + 1);
      break;
    case window_shell::MirrorFailover::Step::StopLooking:
      searches->fetch_add(1);
      if (auto finder = view.app().window(kFinderLabel)) finder->request_close();
      break;
  }
}

}  // namespace

window_shell::PageLoadHandler load_supervisor(std::shared_ptr<LoadCounter> counter,
                                              std::shared_ptr<window_shell::MirrorFailover> failover) {
  return [counter = std::move(counter), failover = std::move(failover),
          searches = std::make_shared<SearchCounter>(0)](window_shell::Window& view,
                                                         const window_shell::PageLoadEvent& event) {
    if (failover) watch_mirror(*failover, searches, view, event);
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
