#include "window_shell/webview2/notice_dialog.h"

#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "window_shell/windows_text.h"

namespace lumaro::window_shell::webview2 {
namespace {

constexpr int kFirstButton = 100;  // the notice's buttons, in order; below are the system's

using TaskDialogIndirectCall = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Common Controls 6 (the executable's manifest asks for them) has it; a
// program without that manifest, such as the tests', has not.
TaskDialogIndirectCall task_dialog_indirect() {
  HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  if (!controls) controls = LoadLibraryW(L"comctl32.dll");
  return controls ? reinterpret_cast<TaskDialogIndirectCall>(
                        reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")))
                  : nullptr;
}

}  // namespace

// Shared by the notice dialog and the dialog's loop, which may outlive the
// window that asked for it.
struct NoticeDialog::Showing {
  HWND owner;
  std::wstring title;
  std::wstring text;
  std::vector<std::wstring> buttons;
  NoticeAnswer answered;
  bool started = false;
  bool done = false;  // answered, or taken down
  HWND dialog = nullptr;
};

void NoticeDialog::show(HWND owner, const Notice& notice, NoticeAnswer answered) {
  take_down();
  auto showing = std::make_shared<Showing>();
  showing->owner = owner;
  std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(owner)) + 1, L'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(owner, title.data(), static_cast<int>(title.size()))));
  showing->title = std::move(title);
  showing->text = to_utf16z(notice.text);
  for (const std::string& button : notice.buttons) showing->buttons.push_back(to_utf16z(button));
  showing->answered = std::move(answered);
  current_ = std::move(showing);
  PostMessageW(owner, kShowMessage, 0, 0);
}

void NoticeDialog::take_down() {
  const auto showing = std::exchange(current_, nullptr);
  if (!showing || showing->done) return;
  showing->done = true;
  // Closed as Escape would close it; one still being made closes once made.
  if (showing->dialog) PostMessageW(showing->dialog, WM_CLOSE, 0, 0);
  if (auto answered = std::exchange(showing->answered, nullptr)) answered(std::nullopt);
}

void NoticeDialog::run_waiting() {
  const auto showing = current_;
  if (!showing || showing->started || showing->done) return;
  showing->started = true;
  std::vector<TASKDIALOG_BUTTON> buttons;
  for (std::size_t i = 0; i < showing->buttons.size(); ++i) {
    buttons.push_back({kFirstButton + static_cast<int>(i), showing->buttons[i].c_str()});
  }
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = showing->owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = showing->title.c_str();
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszContent = showing->text.c_str();
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.data();
  config.nDefaultButton = kFirstButton;  // Return takes the first
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(showing.get());
  config.pfCallback = [](HWND dialog, UINT event, WPARAM, LPARAM, LONG_PTR data) -> HRESULT {
    auto* showing = reinterpret_cast<Showing*>(data);
    if (event == TDN_CREATED) {
      showing->dialog = dialog;
      // Over the window, but not modal: the window still takes its close
      // request (the system disables a task dialog's owner).
      EnableWindow(showing->owner, TRUE);
      if (showing->done) PostMessageW(dialog, WM_CLOSE, 0, 0);
    } else if (event == TDN_DESTROYED) {
      showing->dialog = nullptr;
    }
    return S_OK;
  };
  int pressed = 0;
  const TaskDialogIndirectCall run = task_dialog_indirect();
  const HRESULT shown = run ? run(&config, &pressed, nullptr, nullptr) : E_NOTIMPL;
  // The dialog's loop ran the program's tasks meanwhile: this object and its
  // window may be gone, `showing` is not.
  showing->dialog = nullptr;
  if (showing->done) return;
  showing->done = true;
  std::optional<std::size_t> button;
  if (SUCCEEDED(shown) && pressed >= kFirstButton &&
      pressed < kFirstButton + static_cast<int>(showing->buttons.size())) {
    button = static_cast<std::size_t>(pressed - kFirstButton);
  }
  // The answer comes last: it may show the next notice or close the window.
  if (auto answered = std::exchange(showing->answered, nullptr)) answered(button);
}

}  // namespace lumaro::window_shell::webview2
