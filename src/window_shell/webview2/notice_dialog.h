#pragma once
// The shell's notices over a window, as task dialogs: drawn by the system,
// so they come up even when the page is dead or busy.
#include <windows.h>

#include <memory>

#include "window_shell/engine.h"

namespace lumaro::window_shell::webview2 {

// At most one notice; a new one, or take_down(), answers the last with
// nothing. show() only asks for it: the owner's window procedure calls
// run_waiting() for the message it posts, so the dialog's own loop never
// runs inside the shell's call.
class NoticeDialog {
 public:
  static constexpr UINT kShowMessage = WM_APP + 3;

  NoticeDialog() = default;
  ~NoticeDialog() { take_down(); }
  NoticeDialog(const NoticeDialog&) = delete;
  NoticeDialog& operator=(const NoticeDialog&) = delete;

  void show(HWND owner, const Notice& notice, NoticeAnswer answered);
  void take_down();
  void run_waiting();

 private:
  struct Showing;
  std::shared_ptr<Showing> current_;
};

}  // namespace lumaro::window_shell::webview2
