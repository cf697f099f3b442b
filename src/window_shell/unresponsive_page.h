#pragma once
// What a window does about a page that stopped answering, as the engine
// reports it after its own grace: the user decides, in a notice, whether to
// wait for the page or to load it again in a new web process. Waiting, or
// taking the notice down otherwise, asks again a while later for as long as
// the page does not answer; a hidden window is asked about once shown. A
// page that answers again, or whose web process died, takes its notice down.
#include <chrono>
#include <cstddef>
#include <optional>

namespace lumaro::window_shell {

class UnresponsivePage {
 public:
  static constexpr std::chrono::seconds kAskAgain{10};

  enum class Step {
    Nothing,
    ShowNotice,   // unresponsive_notice(); its answer goes to answered()
    CloseNotice,  // the notice up goes; its answer, nothing, changes nothing
    AskLater,     // ask_again() after kAskAgain
  };
  // The engine's report.
  Step responsiveness(bool responsive, bool window_visible);
  // kAskAgain after an AskLater.
  Step ask_again(bool window_visible);

  struct Answer {
    bool reload = false;         // end the web process and load the page again
    bool wait_for_page = false;  // EngineWindow::wait_for_page()
    bool ask_later = false;      // ask_again() after kAskAgain
  };
  // The notice's button (recovery.h's kWaitButton, kReloadButton), or
  // nothing when it went without one.
  Answer answered(std::optional<std::size_t> button);
  // The page's web process died: true when the notice up goes.
  bool web_process_died();

  bool unresponsive() const { return unresponsive_; }

 private:
  bool unresponsive_ = false;  // as the engine last said
  bool asking_ = false;        // its notice is up
};

}  // namespace lumaro::window_shell
