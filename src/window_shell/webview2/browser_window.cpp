#include "window_shell/webview2/browser_window.h"

#include <commdlg.h>
#include <dwmapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <nlohmann/json.hpp>

#include "window_shell/view_navigation.h"
#include "window_shell/window_keys.h"

namespace lumaro::window_shell::webview2 {
namespace {

constexpr UINT kAskWhereToSave = WM_APP + 1;  // the window's waiting save request
constexpr UINT kRenewView = WM_APP + 2;       // the browser process is gone
constexpr UINT_PTR kFirstViewerTimer = 1;     // ViewerTimer's, in its order
constexpr UINT kCloseWindow = WM_APP + 4;     // a key asked to close the window
constexpr UINT kViewFailed = WM_APP + 5;      // wParam: the HRESULT; lParam: a ViewFailure

enum ViewFailure : LPARAM { kNoController, kNoBridge };

constexpr wchar_t kLeavePageFullscreen[] = L"if (document.fullscreenElement) document.exitFullscreen();";

ViewerKey viewer_key(UINT key) {
  switch (key) {
    case VK_ESCAPE: return ViewerKey::Escape;
    case VK_F5: return ViewerKey::F5;
    case VK_F11: return ViewerKey::F11;
    case 'R': return ViewerKey::R;
    case 'Q': return ViewerKey::Q;
    case 'W': return ViewerKey::W;
    case VK_OEM_PLUS: case VK_ADD: return ViewerKey::Plus;  // the "=" key is "+" with Shift
    case VK_OEM_MINUS: case VK_SUBTRACT: return ViewerKey::Minus;
    case '0': case VK_NUMPAD0: return ViewerKey::Zero;
    case VK_LEFT: return ViewerKey::Left;
    case VK_RIGHT: return ViewerKey::Right;
    default: return ViewerKey::Other;
  }
}

bool held(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// The runtime names the key alone; the modifiers are the thread's key state
// as the message that carried it left it, as Microsoft's page says.
KeyChord key_chord(UINT key) {
  return {viewer_key(key), held(VK_CONTROL), held(VK_MENU), held(VK_SHIFT)};
}

UINT_PTR timer_id(ViewerTimer which) { return kFirstViewerTimer + static_cast<UINT_PTR>(which); }

COLORREF colour_ref(Rgba colour) { return RGB(colour.red, colour.green, colour.blue); }

// The primary screen's work area, where a centred window goes.
RECT work_area() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  return monitor.rcWork;
}

DWORD window_style(const EngineWindowOptions& options) {
  // A frameless window keeps its system menu, so the taskbar can minimize
  // and close it.
  DWORD style = options.decorated ? WS_OVERLAPPEDWINDOW : (WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX);
  if (!options.resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  return style | WS_CLIPCHILDREN;
}

// The outer size for an inner (client) size.
SIZE outer_size(Size inner, DWORD style) {
  RECT frame{0, 0, inner.width, inner.height};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_APPWINDOW);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

std::string reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    default: return "Error";
  }
}

// "Name: value" lines, as CreateWebResourceResponse takes them.
std::string header_lines(const SchemeResponse& response) {
  std::string lines;
  for (const auto& [name, value] : response.headers) {
    if (!lines.empty()) lines += "\r\n";
    lines += name + ": " + value;
  }
  return lines;
}

// The answer to one bridge message: posted back with the call's number.
class MessageReply final : public BridgeReply {
 public:
  MessageReply(ComPtr<ICoreWebView2> view, nlohmann::json call) : view_(std::move(view)), call_(std::move(call)) {}
  void resolve(const std::string& json) override {
    // The shell's answer is JSON already; it is put in as it stands.
    const std::string message = "{\"lumaroReply\":" + call_.dump() + ",\"reply\":" + json + "}";
    view_->PostWebMessageAsJson(to_utf16z(message).c_str());
  }

 private:
  ComPtr<ICoreWebView2> view_;
  nlohmann::json call_;
};

}  // namespace

// A download waiting for its save dialog. Posted, it is the window's: if
// the window goes before the dialog comes up, the download is cancelled,
// its deferral completed, and the one dialog for all windows is free again.
struct BrowserWindow::SaveRequest {
  ComPtr<ICoreWebView2DownloadStartingEventArgs> args;
  ComPtr<ICoreWebView2Deferral> deferral;
  std::string name;
  bool* dialog_open = nullptr;

  SaveRequest() = default;
  SaveRequest(SaveRequest&& other) noexcept
      : args(std::move(other.args)), deferral(std::move(other.deferral)), name(std::move(other.name)),
        dialog_open(std::exchange(other.dialog_open, nullptr)) {}
  SaveRequest& operator=(SaveRequest&&) = delete;
  ~SaveRequest() {
    if (!args) return;  // carried out, or handed on
    args->put_Cancel(TRUE);
    if (dialog_open) *dialog_open = false;
    if (deferral) deferral->Complete();
  }
};

LRESULT CALLBACK BrowserWindow::receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<BrowserWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->window_ = window;
  }
  auto* self = reinterpret_cast<BrowserWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

void register_window_classes(HICON icon) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = BrowserWindow::receive;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hIcon = icon;
  window_class.hIconSm = icon;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = kFramedClass;
  RegisterClassExW(&window_class);  // fails harmlessly when an earlier engine registered it
  // The frameless window casts the shadow that a frame would.
  window_class.style = CS_DROPSHADOW;
  window_class.lpszClassName = kFramelessClass;
  RegisterClassExW(&window_class);
}

BrowserWindow::BrowserWindow(const EngineWindowOptions& options, Host& host)
    : host_(host),
      label_(options.label),
      first_address_(options.url),
      focus_on_show_(options.focus),
      background_(options.background),
      min_inner_size_(options.min_inner_size),
      closes_on_escape_(options.closes_on_escape),
      life_(std::make_shared<BrowserWindow*>(this)),
      pending_address_(options.url),
      loads_(options.starts_held, HoldTakes::AtNavigationStart) {
  // WebView2 leaves a page's fullscreen to its host, and lets neither the
  // render process's main thread nor the page's open dialogs be read.
  if (options.viewer_controls) viewer_.emplace(static_cast<ViewerBackend&>(*this), ViewerEngine{false, false, false});
  if (background_) brush_ = CreateSolidBrush(colour_ref(*background_));
  const DWORD style = window_style(options);
  const SIZE size = outer_size(options.inner_size, style);
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  if (options.centered) {
    const RECT area = work_area();
    x = area.left + (area.right - area.left - size.cx) / 2;
    y = area.top + (area.bottom - area.top - size.cy) / 2;
  }
  CreateWindowExW(WS_EX_APPWINDOW, options.decorated ? kFramedClass : kFramelessClass,
                  to_utf16z(options.title).c_str(), style, x, y, size.cx, size.cy, nullptr, nullptr,
                  GetModuleHandleW(nullptr), this);
  if (!window_) return;
  if (options.visible) {
    ShowWindow(window_, options.focus ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (options.focus) SetForegroundWindow(window_);
  }
  // The background is on screen before the engine has drawn anything.
  UpdateWindow(window_);
}

BrowserWindow::~BrowserWindow() {
  life_.reset();
  if (viewer_) viewer_->shut_down();
  waiting_save_.reset();
  notice_.take_down();
  host_.forget(this);
  if (controller_) controller_->Close();
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);  // nothing to report any more
    DestroyWindow(window_);
  }
  if (brush_) DeleteObject(brush_);
}

LRESULT BrowserWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      if (!brush_) break;
      {
        RECT client;
        GetClientRect(window_, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, brush_);
      }
      return 1;
    case WM_SIZE:
      if (controller_) controller_->put_IsVisible(wparam != SIZE_MINIMIZED);
      fit_view();
      return 0;
    case WM_MOVE:
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      return 0;
    case WM_SETFOCUS:
      if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_GETMINMAXINFO:
      if (min_inner_size_) {
        const SIZE least = outer_size(*min_inner_size_, static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE)));
        reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {least.cx, least.cy};
      }
      return 0;
    case kAskWhereToSave:
      if (auto request = std::exchange(waiting_save_, nullptr)) ask_where_to_save(std::move(*request));
      return 0;
    case kCloseWindow:
      PostMessageW(window_, WM_CLOSE, 0, 0);
      return 0;
    case kViewFailed:
      host_.view_failed(lparam == kNoBridge ? "cannot put the bridge into a WebView2 view" : "cannot create a WebView2 view",
                        static_cast<HRESULT>(wparam));
      return 0;
    case WM_TIMER:
      if (!viewer_ || wparam < timer_id(ViewerTimer::Watch) || wparam > timer_id(ViewerTimer::PageAnswer)) break;
      viewer_->on_timer(static_cast<ViewerTimer>(wparam - kFirstViewerTimer));
      return 0;
    case NoticeDialog::kShowMessage:
      notice_.run_waiting();  // `this` may be gone once it returns
      return 0;
    // The page's own windows belong to the runtime; a click in them reaches
    // this window as a notice from its child. Keys typed into the page stay
    // with the runtime and are not seen here.
    case WM_PARENTNOTIFY:
      switch (LOWORD(wparam)) {
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_XBUTTONDOWN:
        case WM_POINTERDOWN:
          host_.hooks().on_user_input(label_);
          break;
        default:
          break;
      }
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      host_.hooks().on_user_input(label_);
      if (take_key(static_cast<UINT>(wparam))) return 0;
      break;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_POINTERDOWN:
      host_.hooks().on_user_input(label_);
      break;
    case kRenewView:
      host_.restart_environment();
      host_.hooks().on_web_process_terminated(label_);
      return 0;
    case WM_DESTROY:
      waiting_save_.reset();
      if (viewer_) viewer_->shut_down();
      if (controller_) controller_->Close();
      controller_.reset();
      view_.reset();
      window_ = nullptr;
      host_.hooks().on_window_destroyed(label_);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

void BrowserWindow::attach() {
  ICoreWebView2Environment* environment = host_.environment();
  if (!window_ || !environment) return;
  std::weak_ptr<BrowserWindow*> life = life_;
  environment->CreateCoreWebView2Controller(
      window_, make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                   [life](HRESULT error, ICoreWebView2Controller* controller) {
                     auto self = life.lock();
                     if (!self) return S_OK;
                     if (SUCCEEDED(error) && controller) {
                       (*self)->on_controller(ComPtr<ICoreWebView2Controller>::share(controller));
                     } else {
                       // Not inside the runtime's callback: the environment goes.
                       PostMessageW((*self)->window_, kViewFailed, static_cast<WPARAM>(SUCCEEDED(error) ? E_POINTER : error),
                                    kNoController);
                     }
                     return S_OK;
                   })
                   .get());
}

void BrowserWindow::detach() {
  if (viewer_) viewer_->page_fullscreen_lost();
  if (controller_) controller_->Close();
  controller_.reset();
  view_.reset();
  ready_ = false;
  navigation_ = 0;  // a new view counts its navigations afresh
}

void BrowserWindow::on_controller(ComPtr<ICoreWebView2Controller> controller) {
  controller_ = std::move(controller);
  controller_->get_CoreWebView2(view_.put());
  if (!view_) return;
  if (background_) {
    if (auto coloured = controller_.as<ICoreWebView2Controller2>()) {
      coloured->put_DefaultBackgroundColor({255, background_->red, background_->green, background_->blue});
    }
  }
  ComPtr<ICoreWebView2Settings> settings;
  view_->get_Settings(settings.put());
  if (settings) {
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);  // no page zoom by keys or wheel
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsWebMessageEnabled(TRUE);    // the bridge's transport
    // The page's own scripts; ExecuteScript's run either way.
    settings->put_IsScriptEnabled(loads_.held() ? FALSE : TRUE);
  }
  subscribe();
  fit_view();
  controller_->put_IsVisible(!IsIconic(window_));
  // Keys go to the view, where the runtime reports its accelerators, once
  // the window has the focus: now, if it has it already.
  if (GetFocus() == window_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  // Navigations wait until the bridge is in place for the first document.
  std::weak_ptr<BrowserWindow*> life = life_;
  view_->AddScriptToExecuteOnDocumentCreated(
      host_.document_script().c_str(),
      make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>([life](HRESULT error, LPCWSTR) {
        auto self = life.lock();
        if (!self || !(*self)->view_) return S_OK;
        BrowserWindow& window = **self;
        // Without the bridge no page of ours works and a site would run
        // unwatched: nothing loads in this view.
        if (FAILED(error)) {
          PostMessageW(window.window_, kViewFailed, static_cast<WPARAM>(error), kNoBridge);
          return S_OK;
        }
        window.ready_ = true;
        if (!window.pending_address_.empty()) window.navigate(std::exchange(window.pending_address_, std::string()));
        return S_OK;
      }).get());
}

void BrowserWindow::subscribe() {
  std::weak_ptr<BrowserWindow*> life = life_;
  // Each event reaches this window while it lives; the controller drops the
  // handlers when it closes.
  auto to_self = [life](auto member) {
    return [life, member](ICoreWebView2*, auto* args) -> HRESULT {
      auto self = life.lock();
      return self ? ((*self)->*member)(args) : S_OK;
    };
  };
  EventRegistrationToken token;
  view_->add_NavigationStarting(
      make_handler<ICoreWebView2NavigationStartingEventHandler>(to_self(&BrowserWindow::on_navigation_starting)).get(),
      &token);
  view_->add_FrameNavigationStarting(make_handler<ICoreWebView2NavigationStartingEventHandler>(
                                         to_self(&BrowserWindow::on_frame_navigation_starting))
                                         .get(),
                                     &token);
  view_->add_ContentLoading(
      make_handler<ICoreWebView2ContentLoadingEventHandler>(to_self(&BrowserWindow::on_content_loading)).get(), &token);
  view_->add_NavigationCompleted(
      make_handler<ICoreWebView2NavigationCompletedEventHandler>(to_self(&BrowserWindow::on_navigation_completed)).get(),
      &token);
  view_->add_WebMessageReceived(
      make_handler<ICoreWebView2WebMessageReceivedEventHandler>(to_self(&BrowserWindow::on_message)).get(), &token);
  view_->AddWebResourceRequestedFilter(to_utf16z(host_.settings().scheme + ":*").c_str(),
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  view_->add_WebResourceRequested(
      make_handler<ICoreWebView2WebResourceRequestedEventHandler>(to_self(&BrowserWindow::on_resource_requested)).get(),
      &token);
  view_->add_ProcessFailed(
      make_handler<ICoreWebView2ProcessFailedEventHandler>(to_self(&BrowserWindow::on_process_failed)).get(), &token);
  // Pages open no windows of their own, and get no device or capability the
  // user was not asked for.
  view_->add_NewWindowRequested(make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
                                    [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                      return args->put_Handled(TRUE);
                                    })
                                    .get(),
                                &token);
  view_->add_PermissionRequested(make_handler<ICoreWebView2PermissionRequestedEventHandler>(
                                     [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                                       return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                                     })
                                     .get(),
                                 &token);
  controller_->add_AcceleratorKeyPressed(make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
                                            [life](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                                              auto self = life.lock();
                                              return self ? (*self)->on_accelerator_key(args) : S_OK;
                                            })
                                            .get(),
                                        &token);
  if (viewer_) {
    view_->add_ContainsFullScreenElementChanged(make_handler<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
                                                    to_self(&BrowserWindow::on_fullscreen_element_changed))
                                                    .get(),
                                                &token);
    view_->add_WindowCloseRequested(
        make_handler<ICoreWebView2WindowCloseRequestedEventHandler>(to_self(&BrowserWindow::on_window_close_requested))
            .get(),
        &token);
  }
  if (auto downloads = view_.as<ICoreWebView2_4>()) {
    downloads->add_DownloadStarting(
        make_handler<ICoreWebView2DownloadStartingEventHandler>(to_self(&BrowserWindow::on_download_starting)).get(),
        &token);
  }
}

void BrowserWindow::fit_view() {
  if (!controller_ || !window_) return;
  RECT client;
  GetClientRect(window_, &client);
  controller_->put_Bounds(client);
}

// See view_navigation(): the same for the page and for its frames.
bool BrowserWindow::admits(const std::string& target) {
  const ViewNavigation verdict = view_navigation(
      {loads_.held_document_navigation(target), loads_.own_page_requested(),
       may_open_bundle(host_.settings().scheme, target, loads_.committed_address(), first_address_)});
  return verdict == ViewNavigation::Admit ||
         (verdict == ViewNavigation::AskShell && host_.hooks().admit_navigation(label_, target));
}

std::string BrowserWindow::source() const {
  LPWSTR source = nullptr;
  if (view_) view_->get_Source(&source);
  return take_text(source);
}

// See PageLoads. The runtime raises this again for each redirect of a
// navigation, under its id. One that starts before the last has completed
// ends that one first, as WebKitGTK's events come; the runtime's late
// completion of it, cancelled, is then no page load.
HRESULT BrowserWindow::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  UINT64 id = 0;
  args->get_NavigationId(&id);
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  if (!admits(take_text(uri))) return args->put_Cancel(TRUE);
  if (id == navigation_) return S_OK;
  if (std::exchange(navigation_, 0) != 0) {
    if (auto report = loads_.finished(source(), true).report) {
      host_.hooks().on_page_load(label_, *report, PageLoadKind::Finished);
    }
  }
  navigation_ = id;
  loads_.started();
  return S_OK;
}

HRESULT BrowserWindow::on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  return admits(take_text(uri)) ? S_OK : args->put_Cancel(TRUE);
}

// The content of a new top-level document starts: it is the committed one.
HRESULT BrowserWindow::on_content_loading(ICoreWebView2ContentLoadingEventArgs* args) {
  UINT64 id = 0;
  args->get_NavigationId(&id);
  // The engine's error page commits no document of the page's.
  BOOL error_page = FALSE;
  args->get_IsErrorPage(&error_page);
  if (id != navigation_ || error_page) return S_OK;
  if (viewer_) {
    viewer_->page_committed();
    viewer_->page_fullscreen_lost();  // the runtime need not say so
  }
  if (std::exchange(unresponsive_, false)) host_.hooks().on_responsiveness(label_, true);
  if (auto started = loads_.committed(source())) {
    quiet_exit_ = false;
    host_.hooks().on_page_load(label_, *started, PageLoadKind::Started);
  }
  return S_OK;
}

// A failed load is reported before its finish, so that the shell may show
// a page of its own for it first. A navigation cancelled (by us, or by a
// newer one) is no failure to show. No finish waits for a snapshot here:
// that wait is for WebKitGTK, which paints nothing at first for a page
// loaded hidden.
HRESULT BrowserWindow::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
  UINT64 id = 0;
  args->get_NavigationId(&id);
  if (id == 0 || id != navigation_) return S_OK;  // refused, or superseded
  navigation_ = 0;
  const auto finished = loads_.finished(source(), true);
  if (!finished.report) return S_OK;
  BOOL success = TRUE;
  args->get_IsSuccess(&success);
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  if (!success) args->get_WebErrorStatus(&status);
  if (!success && status != COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) {
    const bool certificate = status >= COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT &&
                             status <= COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
    host_.hooks().on_load_failed(label_, *finished.report,
                                 certificate ? LoadFailure::Certificate : LoadFailure::Network);
  }
  host_.hooks().on_page_load(label_, *finished.report, PageLoadKind::Finished);
  return S_OK;
}

HRESULT BrowserWindow::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  args->get_Request(request.put());
  ICoreWebView2Environment* environment = host_.environment();
  if (!request || !environment) return S_OK;
  LPWSTR uri = nullptr;
  request->get_Uri(&uri);
  const std::string address = take_text(uri);  // ours to free, served or refused
  const SchemeResponse answer =
      serves_bundle_files(host_.settings().scheme, loads_.committed_address(), first_address_)
          ? host_.hooks().serve_scheme(label_, address)
          : SchemeResponse{403, {}, {}};
  const auto* bytes = reinterpret_cast<const BYTE*>(answer.body.data());
  ComPtr<IStream> body = ComPtr<IStream>::adopt(SHCreateMemStream(bytes, static_cast<UINT>(answer.body.size())));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  environment->CreateWebResourceResponse(body.get(), answer.status, to_utf16z(reason_phrase(answer.status)).c_str(),
                                         to_utf16z(header_lines(answer)).c_str(), response.put());
  if (response) args->put_Response(response.get());
  return S_OK;
}

// A bridge call: {"lumaroCall": number, "body": text}. Anything else posted
// to the host is no call and gets no answer.
HRESULT BrowserWindow::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR json = nullptr;
  args->get_WebMessageAsJson(&json);
  const nlohmann::json message = nlohmann::json::parse(take_text(json), nullptr, false);
  if (!message.is_object()) return S_OK;
  const auto call = message.find("lumaroCall");
  if (call == message.end() || !call->is_number_integer()) return S_OK;
  const auto body = message.find("body");
  std::optional<std::string> text;
  if (body != message.end() && body->is_string()) text = body->get<std::string>();
  // Decided by the document committed in this view, whatever sent it.
  host_.hooks().on_bridge_message(label_, loads_.committed_address(),
                                  text ? std::optional<std::string_view>(*text) : std::nullopt,
                                  std::make_unique<MessageReply>(view_, *call));
  return S_OK;
}

// A dead page comes back as on Linux, through the shell. When the browser
// process itself is gone, so is every view: each window gets a new one first.
HRESULT BrowserWindow::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  args->get_ProcessFailedKind(&kind);
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    // Not inside the dead view's own callback, which goes with it.
    PostMessageW(window_, kRenewView, 0, 0);
  } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
    unresponsive_ = false;
    if (viewer_) viewer_->page_fullscreen_lost();  // the runtime says nothing of it
    const bool ours = std::exchange(quiet_exit_, false);
    if (std::exchange(awaiting_exit_, false)) web_process_ended();
    if (!ours) host_.hooks().on_web_process_terminated(label_);
  } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
    // Reported again every few seconds while the page stays busy; the
    // shell hears of the change alone.
    if (!std::exchange(unresponsive_, true)) host_.hooks().on_responsiveness(label_, false);
    probe_responsiveness();
  }
  // The runtime recovers from the others itself.
  return S_OK;
}

// WebView2 says when a page stops answering, not when it answers again: a
// script of no effect, run in the page, says so when it completes.
void BrowserWindow::probe_responsiveness() {
  if (probing_ || !view_) return;
  probing_ = true;
  std::weak_ptr<BrowserWindow*> life = life_;
  view_->ExecuteScript(L"0", make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([life](HRESULT error, LPCWSTR) {
                                auto self = life.lock();
                                if (!self) return S_OK;
                                BrowserWindow& window = **self;
                                window.probing_ = false;
                                // A failure (the page went, or its process) leaves it to the next report.
                                if (SUCCEEDED(error) && std::exchange(window.unresponsive_, false)) {
                                  window.host_.hooks().on_responsiveness(window.label_, true);
                                }
                                return S_OK;
                              }).get());
}

// Downloads ask: the shell proposes a safe name (or cancels), the user
// chooses where in a save dialog, and cancelling it writes nothing.
// While a save dialog is up or posted the shell is not asked, as on Linux:
// its answer would use up the user's last input for nothing.
HRESULT BrowserWindow::on_download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
  if (host_.dialog_open() || waiting_save_) return args->put_Cancel(TRUE);
  LPWSTR path = nullptr;
  args->get_ResultFilePath(&path);
  const std::string suggested = take_text(path);
  const std::string name = suggested.substr(suggested.find_last_of("\\/") + 1);
  std::optional<std::string> offered = host_.hooks().offer_download(label_, name, DownloadCause::Unknown);
  if (!offered) return args->put_Cancel(TRUE);
  // The dialog runs its own loop: not inside the runtime's callback.
  auto request = std::make_unique<SaveRequest>();
  request->args = ComPtr<ICoreWebView2DownloadStartingEventArgs>::share(args);
  args->GetDeferral(request->deferral.put());
  request->name = std::move(*offered);
  request->dialog_open = &host_.dialog_open();
  host_.dialog_open() = true;
  waiting_save_ = std::move(request);
  if (!PostMessageW(window_, kAskWhereToSave, 0, 0)) waiting_save_.reset();  // cancelled
  return S_OK;
}

void BrowserWindow::ask_where_to_save(SaveRequest request) {
  // From here on the dialog's outcome decides, not the request's end.
  const auto args = std::exchange(request.args, nullptr);
  const auto deferral = std::exchange(request.deferral, nullptr);
  std::wstring file = to_utf16z(request.name);
  file.resize(MAX_PATH * 4, L'\0');
  wchar_t* downloads = nullptr;
  SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr, &downloads);
  const CoTaskText folder(downloads);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrInitialDir = folder.get();
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  // The dialog runs its own loop, in which the window may go: the engine
  // and the label stay.
  Host& host = host_;
  const std::string label = label_;
  const bool file_chosen = GetSaveFileNameW(&dialog);
  if (file_chosen) {
    args->put_ResultFilePath(file.c_str());
    args->put_Handled(TRUE);  // the engine's own download bubble stays away
  } else {
    args->put_Cancel(TRUE);
  }
  host.dialog_open() = false;
  if (deferral) deferral->Complete();
  if (!file_chosen) host.hooks().on_download_declined(label);
}

// The runtime's accelerator keys (Escape, function keys, chords with Ctrl
// or Alt) reach the host before the page. The window takes the viewer's:
// fullscreen's way out first, whatever the page does; the browser keys
// too, since the runtime hands nothing back once the page has seen a key.
HRESULT BrowserWindow::on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  COREWEBVIEW2_KEY_EVENT_KIND kind{};
  args->get_KeyEventKind(&kind);
  if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN && kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) return S_OK;
  UINT key = 0;
  args->get_VirtualKey(&key);
  host_.hooks().on_user_input(label_);
  if (take_key(key)) args->put_Handled(TRUE);
  return S_OK;
}

// A key pressed in the view, or in the window itself before it has one
// (the splash's first frame): whether the window took it.
bool BrowserWindow::take_key(UINT key) {
  const KeyChord press = key_chord(key);
  if (closes_window(press, closes_on_escape_)) {
    PostMessageW(window_, kCloseWindow, 0, 0);  // not inside the runtime's call
    return true;
  }
  // The runtime hands nothing back once the page has seen a key: the keys
  // the viewer takes only from what the page left alone are taken before it.
  return viewer_ && (viewer_->key_before_page(press) || viewer_->key_after_page(press));
}

// WebView2 leaves a page's fullscreen to its host; the delegate has the
// window follow it.
HRESULT BrowserWindow::on_fullscreen_element_changed(IUnknown*) {
  BOOL contains = FALSE;
  if (view_) view_->get_ContainsFullScreenElement(&contains);
  contains ? viewer_->page_entered_fullscreen() : viewer_->page_left_fullscreen();
  return S_OK;
}

HRESULT BrowserWindow::on_window_close_requested(IUnknown*) {
  viewer_->page_asked_to_close();
  return S_OK;
}

// --- What the viewer decided ---------------------------------------------------

// The window changes as it is told, and nothing reports it after: the
// delegate hears of it at once.
void BrowserWindow::set_window_fullscreen(bool fullscreen) {
  fullscreen ? cover_screen() : uncover_screen();
  if (window_) viewer_->window_fullscreen_changed(uncovered_.has_value());
}

void BrowserWindow::ask_page_to_leave_fullscreen() {
  if (!view_) return;
  view_->ExecuteScript(kLeavePageFullscreen,
                       make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) { return S_OK; })
                           .get());
}

void BrowserWindow::reload() {
  if (view_) view_->Reload();
}

// The controller's zoom factor is the core's zoom level: 1 is the page at
// its own size, and the runtime's own zoom keys are off.
double BrowserWindow::zoom_level() const {
  double factor = 1.0;
  if (controller_) controller_->get_ZoomFactor(&factor);
  return factor;
}

void BrowserWindow::set_zoom_level(double level) {
  if (controller_) controller_->put_ZoomFactor(level);
}

void BrowserWindow::go_back() {
  BOOL can = FALSE;
  if (view_ && SUCCEEDED(view_->get_CanGoBack(&can)) && can) view_->GoBack();
}

void BrowserWindow::go_forward() {
  BOOL can = FALSE;
  if (view_ && SUCCEEDED(view_->get_CanGoForward(&can)) && can) view_->GoForward();
}

// As the title bar's close button, and not inside the runtime's call.
void BrowserWindow::close_window() { PostMessageW(window_, kCloseWindow, 0, 0); }

// Nothing here reports a playing video yet (the viewer's script needs a
// world of its own, which WebView2 does not have), so this is not asked.
void BrowserWindow::keep_screen_awake(bool awake) {
  SetThreadExecutionState(awake ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED : ES_CONTINUOUS);
}

// SetTimer with an id that runs already starts it afresh.
void BrowserWindow::start_timer(ViewerTimer which, std::chrono::milliseconds every) {
  if (window_) SetTimer(window_, timer_id(which), static_cast<UINT>(every.count()), nullptr);
}

void BrowserWindow::stop_timer(ViewerTimer which) {
  if (window_) KillTimer(window_, timer_id(which));
}

void BrowserWindow::log(const std::string& line) { OutputDebugStringA((line + "\n").c_str()); }

// Borderless over the whole monitor the window is on; its style and place
// come back after.
void BrowserWindow::cover_screen() {
  if (uncovered_ || !window_) return;
  Uncovered before{GetWindowLongW(window_, GWL_STYLE), {}};
  before.placement.length = sizeof before.placement;
  GetWindowPlacement(window_, &before.placement);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
  uncovered_ = before;
  SetWindowLongW(window_, GWL_STYLE, (before.style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
  const RECT& area = monitor.rcMonitor;
  SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
}

void BrowserWindow::uncover_screen() {
  if (!uncovered_ || !window_) return;
  const Uncovered before = *std::exchange(uncovered_, std::nullopt);
  SetWindowLongW(window_, GWL_STYLE, before.style);
  SetWindowPlacement(window_, &before.placement);
  SetWindowPos(window_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

void BrowserWindow::show() {
  if (!window_) return;
  ShowWindow(window_, focus_on_show_ ? SW_SHOW : SW_SHOWNOACTIVATE);
}

void BrowserWindow::hide() {
  if (window_) ShowWindow(window_, SW_HIDE);
}

// Windows' foreground lock decides, as it should: SetForegroundWindow is
// granted with the launch's own activation, or when the user's last input
// was in our windows, and refused otherwise; then the window flashes in the
// task bar instead. Nothing here works around the lock.
void BrowserWindow::set_focus() {
  if (!window_ || !IsWindowVisible(window_) || IsIconic(window_)) return;
  if (GetForegroundWindow() == window_ || SetForegroundWindow(window_)) {
    SetFocus(window_);
  } else {
    request_attention();
  }
}

// Flashes the task-bar button until the user brings the window forward.
void BrowserWindow::request_attention() {
  if (!window_ || !IsWindowVisible(window_) || GetForegroundWindow() == window_) return;
  FLASHWINFO flash{};
  flash.cbSize = sizeof flash;
  flash.hwnd = window_;
  flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
  FlashWindowEx(&flash);
}

void BrowserWindow::request_close() {
  if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
}

bool BrowserWindow::is_visible() const { return window_ && IsWindowVisible(window_); }

// Windows does not tell whether other windows cover one; a cloaked window
// (on another virtual desktop, or hidden by the shell) is off screen.
bool BrowserWindow::is_on_screen() const {
  if (!is_visible() || IsIconic(window_)) return false;
  DWORD cloaked = 0;
  return FAILED(DwmGetWindowAttribute(window_, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) || cloaked == 0;
}

void BrowserWindow::evaluate_script(const std::string& script) {
  if (!view_ || !ready_) return;
  view_->ExecuteScript(to_utf16z(script).c_str(),
                       make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) { return S_OK; })
                           .get());
}

// The setting holds from the next navigation on, so a held one still under
// way is stopped: it completes, and the reload after it runs the scripts.
void BrowserWindow::release_hold() {
  if (!loads_.held()) return;
  const bool stop = loads_.release_hold();
  if (!view_) return;  // a view made later starts with them on
  ComPtr<ICoreWebView2Settings> settings;
  view_->get_Settings(settings.put());
  if (settings) settings->put_IsScriptEnabled(TRUE);
  if (stop) view_->Stop();
}

void BrowserWindow::load(const std::string& address) {
  loads_.shell_load();
  if (view_ && ready_ && !awaiting_exit_) {
    navigate(address);
  } else {
    pending_address_ = address;
  }
}

void BrowserWindow::navigate(const std::string& address) { view_->Navigate(to_utf16z(address).c_str()); }

// WebView2 (release 1.0.1988) has no call that ends one view's render
// process. The DevTools protocol's Page.crash ends it, from the renderer's
// IO thread, so a page whose main thread is stuck goes too; loads wait until
// the runtime reports the exit, which goes unreported to the shell.
void BrowserWindow::end_web_process() {
  if (!view_ || !ready_ || awaiting_exit_) return;
  awaiting_exit_ = true;
  quiet_exit_ = true;
  unresponsive_ = false;
  std::weak_ptr<BrowserWindow*> life = life_;
  view_->CallDevToolsProtocolMethod(
      L"Page.crash", L"{}",
      make_handler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>([life](HRESULT error, LPCWSTR) {
        // Refused: the process stays, and the loads go ahead in it.
        auto self = life.lock();
        if (self && FAILED(error) && std::exchange((*self)->awaiting_exit_, false)) (*self)->web_process_ended();
        return S_OK;
      }).get());
}

void BrowserWindow::web_process_ended() {
  if (view_ && ready_ && !pending_address_.empty()) navigate(std::exchange(pending_address_, std::string()));
}

// Not served by any scheme, so no page can load it.
void BrowserWindow::show_own_page(const std::string& html) {
  if (!view_ || !ready_) return;
  loads_.request_own_page();
  view_->NavigateToString(to_utf16z(html).c_str());
}

void BrowserWindow::show_notice(const Notice& notice, NoticeAnswer answered) {
  if (window_) notice_.show(window_, notice, std::move(answered));
}

void BrowserWindow::close_notice() { notice_.take_down(); }

std::optional<std::uintptr_t> BrowserWindow::native_handle() {
  if (!window_) return std::nullopt;
  return reinterpret_cast<std::uintptr_t>(window_);
}

}  // namespace lumaro::window_shell::webview2
