// The shell's event loop on Windows: the main thread's message loop, with a
// message-only window that receives the posted tasks. Window messages, unlike
// thread messages, still arrive while a modal loop runs (a message box, a
// window being moved), so no task is lost there.
#include "window_shell/event_loop.h"

#include <windows.h>
#include <shlobj.h>

#include <map>
#include <memory>
#include <string>

#include "window_shell/windows_text.h"

namespace lumaro::window_shell {
namespace {

constexpr wchar_t kWindowClass[] = L"LumaroEventLoop";
constexpr UINT kRunTask = WM_APP;  // lParam: a std::function<void()>* to run and delete
constexpr UINT kQuit = WM_APP + 1;

using Task = std::function<void()>;

// Tasks waiting for their timer, by timer id (the task's own address); on
// the loop thread only, as SetTimer's messages are. The window keeps a
// pointer to them.
using Timers = std::map<UINT_PTR, std::unique_ptr<Task>>;

LRESULT CALLBACK receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER) {
    KillTimer(window, wparam);
    auto* timers = reinterpret_cast<Timers*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    auto found = timers ? timers->find(wparam) : Timers::iterator{};
    if (!timers || found == timers->end()) return 0;
    const std::unique_ptr<Task> task = std::move(found->second);
    timers->erase(found);
    (*task)();
    return 0;
  }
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

std::string user_language() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  const int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  return length > 1 ? to_utf8(std::wstring_view(name, static_cast<std::size_t>(length - 1))) : "";
}

struct EventLoop::Native {
  HWND window;
  Timers timers;
};

EventLoop::EventLoop()
    : owner_(std::this_thread::get_id()), native_(new Native{create_message_window(), {}}) {
  if (native_->window) SetWindowLongPtrW(native_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&native_->timers));
}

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

// SetTimer belongs to the window's thread: the timer is set from there.
bool EventLoop::post_after(std::chrono::milliseconds delay, Task task) {
  return post([native = native_.get(), delay, task = std::move(task)]() mutable {
    auto owned = std::make_unique<Task>(std::move(task));
    const auto id = reinterpret_cast<UINT_PTR>(owned.get());
    if (!SetTimer(native->window, id, static_cast<UINT>(delay.count()), nullptr)) return;
    native->timers[id] = std::move(owned);
  });
}

void EventLoop::close() {
  {
    std::lock_guard lock(post_mutex_);
    closed_ = true;
  }
  for (auto& [id, task] : native_->timers) KillTimer(native_->window, id);
  native_->timers.clear();
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace lumaro::window_shell
