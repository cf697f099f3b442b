// The shell's event loop on Windows: the main thread's message loop, with a
// message-only window that receives the posted tasks. Window messages, unlike
// thread messages, still arrive while a modal loop runs (a message box, a
// window being moved), so no task is lost there.
#include "window_shell/event_loop.h"

#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "window_shell/windows_text.h"

namespace lumaro::window_shell {
namespace {

constexpr wchar_t kWindowClass[] = L"LumaroEventLoop";
constexpr UINT kRunTask = WM_APP;  // lParam: a std::function<void()>* to run and delete
constexpr UINT kQuit = WM_APP + 1;

using Task = std::function<void()>;

LRESULT CALLBACK receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTask) {
    const std::unique_ptr<Task> task(reinterpret_cast<Task*>(lparam));
    (*task)();
    return 0;
  }
  if (message == kQuit) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND create_message_window() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = receive;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kWindowClass;
  RegisterClassW(&window_class);  // fails harmlessly when a former loop registered it
  return CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

std::string local_app_data() {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path);
  const CoTaskText owned(path);
  return SUCCEEDED(result) ? to_utf8(owned.get()) : std::string();
}

}  // namespace

// WebView2 keeps its cache inside the profile folder, so both live in the
// known folder for local application data.
std::string user_data_folder() { return local_app_data(); }
std::string user_cache_folder() { return local_app_data(); }

struct EventLoop::Native {
  HWND window;
};

EventLoop::EventLoop()
    : owner_(std::this_thread::get_id()), native_(new Native{create_message_window()}) {}

EventLoop::~EventLoop() {
  if (!native_->window) return;
  // Tasks still queued are dropped unrun, as GLib drops its sources.
  MSG message;
  while (PeekMessageW(&message, native_->window, kRunTask, kRunTask, PM_REMOVE)) {
    delete reinterpret_cast<Task*>(message.lParam);
  }
  DestroyWindow(native_->window);
}

void EventLoop::run() {
  if (!native_->window) return;  // nothing could ever ask it to quit
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void EventLoop::quit() {
  if (native_->window) PostMessageW(native_->window, kQuit, 0, 0);
}

bool EventLoop::post(Task task) {
  std::lock_guard lock(post_mutex_);
  // Without its window a post would land in the calling thread's own queue.
  if (closed_ || !native_->window) return false;
  // Posted messages arrive in the order they were posted.
  auto owned = std::make_unique<Task>(std::move(task));
  if (!PostMessageW(native_->window, kRunTask, 0, reinterpret_cast<LPARAM>(owned.get()))) return false;
  owned.release();
  return true;
}

void EventLoop::close() {
  {
    std::lock_guard lock(post_mutex_);
    closed_ = true;
  }
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace lumaro::window_shell
