/*
 * Two flags, whether the engine calls the page unresponsive and whether a notice is up, settle
 * each step, so a repeated report never raises a second notice.
 */
#include "window_shell/unresponsive_page.h"

#include <utility>

#include "window_shell/recovery.h"

namespace lumaro::window_shell {

UnresponsivePage::Step UnresponsivePage::responsiveness(bool responsive, bool window_visible) {
  unresponsive_ = !responsive;
  if (!responsive) return ask_again(window_visible);
  return std::exchange(asking_, false) ? Step::CloseNotice : Step::Nothing;
}

UnresponsivePage::Step UnresponsivePage::ask_again(bool window_visible) {
  if (!unresponsive_ || asking_) return Step::Nothing;
  if (!window_visible) return Step::AskLater;
  asking_ = true;
  return Step::ShowNotice;
}

UnresponsivePage::Answer UnresponsivePage::answered(std::optional<std::size_t> button) {
  asking_ = false;
  if (button == kReloadButton) {
    unresponsive_ = false;
    return {.reload = true};
  }
  // The page recovered or its process died while the notice was up, so the late answer, even
  // "wait", asks for nothing.
  if (!unresponsive_) return {};
  return {.wait_for_page = button == kWaitButton, .ask_later = true};
}

bool UnresponsivePage::web_process_died() {
  unresponsive_ = false;
  return std::exchange(asking_, false);
}

}  // namespace lumaro::window_shell
