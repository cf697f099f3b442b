#pragma once
// One top-level window of the WebView2 backend: the native window, drawn in
// its background colour from its first paint, and the web view that a
// controller puts into it once the environment exists.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "window_shell/engine.h"
#include "window_shell/page_loads.h"
#include "window_shell/viewer.h"
#include "window_shell/webview2/com.h"
#include "window_shell/webview2/notice_dialog.h"
#include "window_shell/webview2/webview2.h"

namespace lumaro::window_shell::webview2 {

class BrowserWindow;

// What the windows share, kept by the engine.
class Host {
 public:
  virtual ~Host() = default;
  virtual const EngineSettings& settings() const = 0;
  virtual EngineHooks& hooks() = 0;
  // The bridge with its transport, for every document before its own scripts.
  virtual const std::wstring& document_script() const = 0;
  // The environment, or none while it is being made.
  virtual ICoreWebView2Environment* environment() = 0;
  // The browser process is gone: make a new environment and give every
  // window a new view in it.
  virtual void restart_environment() = 0;
  // A window could not get a view it can use (its controller, or the
  // bridge in it): a new environment once, as Microsoft's page advises,
  // unless the runtime says the state is wrong; then the start has failed.
  virtual void view_failed(const char* what, HRESULT error) = 0;
  virtual void forget(BrowserWindow* window) = 0;
  // One save dialog at a time, for all windows.
  virtual bool& dialog_open() = 0;
};

// The window classes and their icon, registered once by the engine.
inline constexpr wchar_t kFramedClass[] = L"LumaroWindow";
inline constexpr wchar_t kFramelessClass[] = L"LumaroFramelessWindow";
void register_window_classes(HICON icon);

// The player window carries out its ViewerDelegate's decisions as the
// delegate's backend.
class BrowserWindow final : public EngineWindow, private ViewerBackend {
 public:
  BrowserWindow(const EngineWindowOptions& options, Host& host);
  ~BrowserWindow() override;

  bool created() const { return window_ != nullptr; }
  // Puts a new web view into the window, in the host's environment.
  void attach();
  // Lets go of a view whose browser process is gone.
  void detach();

  void show() override;
  void hide() override;
  void set_focus() override;
  void request_attention() override;
  void request_close() override;
  bool is_visible() const override;
  bool is_on_screen() const override;
  void evaluate_script(const std::string& script) override;
  std::string committed_address() const override { return loads_.committed_address(); }
  void load(const std::string& address) override;
  void end_web_process() override;
  void show_own_page(const std::string& html) override;
  void show_notice(const Notice& notice, NoticeAnswer answered) override;
  void close_notice() override;
  std::optional<std::uintptr_t> native_handle() override;
  void release_hold() override;
  void set_title_bar_colors(Rgba, Rgba, Rgba) override {}  // the platform half tints through the handle

 private:
  friend void register_window_classes(HICON icon);
  static LRESULT CALLBACK receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

  struct SaveRequest;
  // The window's style and place before it covered the screen.
  struct Uncovered {
    LONG style;
    WINDOWPLACEMENT placement;
  };

  void on_controller(ComPtr<ICoreWebView2Controller> controller);
  void subscribe();
  void fit_view();

  void navigate(const std::string& address);
  void web_process_ended();
  void probe_responsiveness();

  bool admits(const std::string& target);
  std::string source() const;
  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_content_loading(ICoreWebView2ContentLoadingEventArgs* args);
  HRESULT on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
  HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  HRESULT on_download_starting(ICoreWebView2DownloadStartingEventArgs* args);
  void ask_where_to_save(SaveRequest request);
  HRESULT on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args);
  bool take_key(UINT key);
  HRESULT on_fullscreen_element_changed(IUnknown*);
  HRESULT on_window_close_requested(IUnknown*);
  void cover_screen();
  void uncover_screen();

  // ViewerBackend
  void set_window_fullscreen(bool fullscreen) override;
  void ask_page_to_leave_fullscreen() override;
  void reload() override;
  double zoom_level() const override;
  void set_zoom_level(double level) override;
  void go_back() override;
  void go_forward() override;
  void close_window() override;
  void keep_screen_awake(bool awake) override;
  void start_timer(ViewerTimer which, std::chrono::milliseconds every) override;
  void stop_timer(ViewerTimer which) override;
  void log(const std::string& line) override;

  Host& host_;
  const std::string label_;
  const std::string first_address_;
  const bool focus_on_show_;
  const std::optional<Rgba> background_;
  const std::optional<Size> min_inner_size_;
  const bool closes_on_escape_;  // the splash's Escape
  HBRUSH brush_ = nullptr;
  HWND window_ = nullptr;
  // Handlers and answers that outlive the window see it is gone.
  std::shared_ptr<BrowserWindow*> life_;

  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  bool ready_ = false;                  // the bridge is in place: navigations may start
  std::string pending_address_;         // to load once ready
  PageLoads loads_;                     // what the shell hears of the view's loads; the hold
  // The top-level navigation that loads_ counts (0: none); the runtime
  // completes refused and superseded ones too, which are no page loads.
  UINT64 navigation_ = 0;
  bool awaiting_exit_ = false;          // end_web_process() asked: loads wait for the process to go
  bool quiet_exit_ = false;             // the render process's exit before the next document is ours
  bool unresponsive_ = false;           // as last reported to the shell
  bool probing_ = false;                // a script is out to see whether the page answers
  NoticeDialog notice_;
  // A download whose save dialog is posted: cancelled if the window goes
  // before the dialog comes up.
  std::unique_ptr<SaveRequest> waiting_save_;
  std::optional<Uncovered> uncovered_;  // while the window covers the screen
  // The player's keys, fullscreen and zoom, in the player window alone.
  std::optional<ViewerDelegate> viewer_;
};

}  // namespace lumaro::window_shell::webview2
