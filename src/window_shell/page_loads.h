#pragma once
// Which of a web view's load events the shell hears as page loads
// (EngineHooks::on_page_load), and the hold (EngineWindowOptions::
// starts_held) of the view's documents. One started and one finished load
// per top-level navigation, a failed one included; the shell's own page
// (EngineWindow::show_own_page) is none, and it is no committed document.
// A load that finishes while the view is off screen is reported once the
// engine has given its snapshot (the frame a hidden window shows when it
// maps), or once the next load starts, whichever comes first. Both
// backends report through it: WebKitGTK's load-changed, WebView2's
// NavigationStarting (started), ContentLoading (committed) and
// NavigationCompleted (finished). Header-only: the backend module links
// none of the shell.
#include <optional>
#include <string>
#include <utility>

namespace lumaro::window_shell {

// Where the engine's switch of the page's scripts takes hold: WebKitGTK's
// (enable-javascript-markup) as a document is parsed, so a document
// committed under the hold stays without its scripts; WebView2's
// (IsScriptEnabled) as a navigation starts, so one started under the hold
// does, wherever it is.
enum class HoldTakes { AtParse, AtNavigationStart };

class PageLoads {
 public:
  explicit PageLoads(bool held, HoldTakes takes = HoldTakes::AtParse) : held_(held), takes_(takes) {}

  // The shell's requests.
  // Documents from now on run their scripts. True when a document parsed
  // under the hold is still loading: the view stops it, so that its load
  // finishes and is reloaded rather than stay without its scripts.
  bool release_hold() {
    if (!std::exchange(held_, false)) return false;
    return navigating_ && (takes_ == HoldTakes::AtParse ? committed_held_ : started_held_);
  }
  void shell_load() { committed_held_ = false; }  // the shell's own load goes where it is told
  void request_own_page() { own_page_requested_ = true; }

  // The engine's events, each with what the shell is told. At a start,
  // first the hidden load that still waits for its snapshot, if any, is
  // done (hidden_load_done()): its report comes before the new load is
  // counted, so the shell's answer to it finds the view as it was.
  void started() {
    navigating_ = true;
    loading_own_page_ = std::exchange(own_page_requested_, false);
    started_held_ = held_ && !loading_own_page_;
  }
  // The address of a load that started, to report.
  std::optional<std::string> committed(const std::string& address) {
    if (loading_own_page_) return std::nullopt;
    committed_ = address;
    committed_held_ = held_;
    if (!navigating_) return std::nullopt;
    return address;
  }
  struct Finished {
    std::optional<std::string> report;  // now
    bool take_snapshot = false;         // and report once it is there (hidden_load_done())
  };
  Finished finished(const std::string& address, bool on_screen) {
    if (!std::exchange(navigating_, false)) return {};
    if (on_screen) return {loading_own_page_ ? std::nullopt : std::optional<std::string>(address)};
    if (!loading_own_page_) finished_pending_ = address;
    return {std::nullopt, true};
  }
  // The address of the hidden load whose finish is to be reported now: its
  // snapshot is there (or failed, but was not cancelled), or the next load
  // starts and it is waited for no longer.
  std::optional<std::string> hidden_load_done() { return std::exchange(finished_pending_, std::nullopt); }

  const std::string& committed_address() const { return committed_; }  // empty before the first
  // A navigation to `target` started by the last committed document, which
  // was parsed under the hold: refused (view_navigation()). It stays such a
  // document after the hold is released, until the next commits, since its
  // <noscript> refresh may fire in between and take the reload's place; its
  // reload (to its own address) is then the shell's, which brings the page
  // back with its scripts.
  bool held_document_navigation(const std::string& target) const {
    return committed_held_ && (held_ || target != committed_);
  }
  bool own_page_requested() const { return own_page_requested_; }
  bool held() const { return held_; }

 private:
  bool held_;                        // the page's own scripts wait for release_hold()
  const HoldTakes takes_;
  bool started_held_ = false;        // the load under way started under the hold
  bool committed_held_ = false;      // the last committed document was parsed under the hold
  bool navigating_ = false;
  std::string committed_;            // at each commit of a page's own document
  bool own_page_requested_ = false;  // until its load starts
  bool loading_own_page_ = false;    // that load, which is no page load of the site's
  std::optional<std::string> finished_pending_;  // a hidden load's, until its snapshot is there
};

}  // namespace lumaro::window_shell
