// A stand-in WebView2 runtime: a WebView2Loader.dll whose environment,
// controllers and web views implement the interfaces lumaro.exe uses far
// enough to drive it through a whole course, on the program's own thread and
// message loop as the real runtime does. It runs no JavaScript:
//
// - the splash's document comes through the program's resource handler, and
//   its status, headers and first bytes are written down;
// - in the splash page's place it posts the open_site call, with the site
//   address from LUMARO_STANDIN_SITE;
// - the site's navigations start and complete (the reload script is the
//   reload), and the site posts a forged open_site, asks for a new window, a
//   permission and a download;
// - LUMARO_STANDIN_NEVER_COMPLETE=1: the site never completes a navigation;
//   LUMARO_STANDIN_FAIL=render|browser: the splash's render process, or the
//   browser process, dies once after the splash's first load; =site: the
//   shown site's render process dies once LUMARO_STANDIN_HOLD_FAIL's file exists;
// - LUMARO_STANDIN_HOLD=<file>: the environment is ready once that file exists;
//   LUMARO_STANDIN_HOLD_HANDOFF=<file>: the hand-off waits for that one;
// - LUMARO_STANDIN_DOWNLOAD=1: the shown site starts a download, once more
//   right after the first is cancelled, and again at each click in its view;
// - LUMARO_STANDIN_LOAD_FAILURE=network|certificate: the site's first load
//   fails so, with the engine's error page;
// - LUMARO_STANDIN_HANG=1: the shown site's render process stops answering
//   (scripts wait) until the DevTools protocol's Page.crash ends it, or until
//   the file LUMARO_STANDIN_HANG_RELEASE names exists.
// - LUMARO_STANDIN_DOWNLOAD=close: the shown site starts a download and its
//   window is closed before the save dialog comes up;
// - LUMARO_STANDIN_FAIL_VIEW=once|always|invalid-state: creating a controller
//   fails (E_FAIL the first time, every time, or with
//   HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
// - LUMARO_STANDIN_BUSY_IN_FULLSCREEN=1: a page in its fullscreen does not
//   leave it when asked;
// - LUMARO_STANDIN_FAIL_SCRIPT=once: the first AddScriptToExecuteOnDocumentCreated
//   fails;
// - LUMARO_STANDIN_PAGE_CLOSE=1: the splash's page calls window.close()
//   (WindowCloseRequested) once loaded, and the site's at a click in its view.
// Each of the site's pages comes after a redirect. The site's first
// document, where it has no scripts, follows its <noscript> refresh; its
// second tries links to schemes nothing handles, in the page and in a frame.
//
// A view takes the keyboard focus with MoveFocus, and its keys go through
// the controller's AcceleratorKeyPressed as the runtime's do: Escape, keys
// that type no character, and chords with Ctrl or Alt, before the page; the
// host's Handled keeps them from it. A double-click in a view is the page's
// own fullscreen toggle (ContainsFullScreenElementChanged); the script that
// asks a document to leave its fullscreen leaves it, unless the page hangs.
//
// Every call is one line in LUMARO_STANDIN_LOG; when the last view closes, so
// is the number of the texts handed to the program that it never freed. Each view paints itself in
// magenta (#FF00FF) over the bounds its controller is given.
#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "window_shell/webview2/com.h"
#include "window_shell/webview2/webview2.h"

using namespace lumaro::window_shell;
using namespace lumaro::window_shell::webview2;

namespace {

// An unset variable and one set to nothing both come back as an empty string, so callers treat
// them alike: a test such as == "1" fails and an empty() check sees the option as off.
std::string environment_variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void record(const std::string& line) {
  // The log is opened once, at the first line written, and the handle is kept for the life of the
  // process; a later change of the variable has no effect. Mode "ab" appends to what an earlier
  // process left and keeps each "\n" a single byte.
  static FILE* log = [] {
    const std::string path = environment_variable("LUMARO_STANDIN_LOG");
    // No path and a failed fopen both give a null handle, which turns this and each later call
    // into a no-op rather than an error.
    return path.empty() ? nullptr : std::fopen(path.c_str(), "ab");
  }();
  if (!log) return;
  std::fputs((line + "\n").c_str(), log);
  // Flushed line by line, so what was recorded before the process dies or is killed can still be
  // read, and a test can follow the file while the program runs.
  std::fflush(log);
}

std::string narrow(LPCWSTR text) { return text ? to_utf8(text) : std::string(); }

// Every text handed to the program is the program's to free with
// CoTaskMemFree; a spy on COM's task allocator sees which are never freed.
class TextsHandedOut final : public IMallocSpy {
 public:
  // Takes the address after the block is allocated. The set compares addresses and never reads
  // through them, so an entry may outlive its block without harm to the count.
  void handed_out(void* text) { out_.insert(text); }
  std::size_t outstanding() const { return out_.size(); }

  // Hands out the object without AddRef: it is a function's static with constant reference counts,
  // so its lifetime does not depend on who holds a pointer.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMallocSpy)) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // static: never deleted
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
  void* STDMETHODCALLTYPE PostAlloc(void* actual) override { return actual; }
  // COM calls this for each block freed through its task allocator, the program's own blocks
  // included. Erasing an address that was never entered does nothing, so just the texts from
  // co_task_copy change the count.
  void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override {
    out_.erase(request);
    return request;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  // A text that is reallocated leaves the set here, because its address may change; PostRealloc
  // does not enter the new one, so such a text no longer counts as outstanding.
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** actual, BOOL) override {
    out_.erase(request);
    *actual = request;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override { return actual; }
  void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T actual, BOOL) override { return actual; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}

 private:
  std::set<void*> out_;
};

// The two statics are set up in this order on the first call: the spy has to exist before COM is
// given its address. Later calls just return the same object, so there is one registration and one
// set for the process.
TextsHandedOut& texts() {
  static TextsHandedOut spy;
  static const bool registered = SUCCEEDED(CoRegisterMallocSpy(&spy));
  (void)registered;
  return spy;
}

// Makes the texts that the getters hand out, a new block at each call which the receiver has to
// free. It copies exactly wide.size() units and adds no terminator, so the string from to_utf16z
// has to hold its terminating zero within its size.
LPWSTR co_task_copy(const std::string& text) {
  const std::wstring wide = to_utf16z(text);
  // Fetched before the allocation, so that the spy is already registered when the first block is
  // made and can see it freed.
  TextsHandedOut& spy = texts();
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(wide.size() * sizeof(wchar_t)));
  std::copy(wide.begin(), wide.end(), copy);
  spy.handed_out(copy);
  return copy;
}

// Callbacks run later, from the program's message loop, as the runtime's do.
constexpr UINT kRun = WM_APP;
// The window procedure behind later(). The lparam of kRun is a heap-allocated function that this
// takes over, so kRun may be posted only with a pointer made there; the unique_ptr deletes it once
// the task has run, even if the task throws.
LRESULT CALLBACK run_posted(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRun) {
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Queues a task for the message loop of the thread that first called this, since that thread
// creates the window. Tasks run in the order they were queued, and none runs before the caller
// returns to the loop. Several sequences in navigate rely on both.
void later(std::function<void()> task) {
  static HWND window = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = run_posted;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"LumaroStandinRuntime";
    RegisterClassW(&window_class);
    // A message-only window is never shown. Messages addressed to a window are also dispatched by
    // modal loops, such as a dialog's, where messages posted to the bare thread would be lost, so
    // tasks go on while a dialog is open.
    return CreateWindowExW(0, L"LumaroStandinRuntime", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }();
  // The copy on the heap carries the task across the queue; run_posted owns it from here.
  PostMessageW(window, kRun, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(task))));
}

// Declared ahead because the window procedure needs them, while their bodies need WebView and
// Controller, which are defined further down.
void view_clicked(HWND view);
void view_double_clicked(HWND view);
bool view_key(HWND view, UINT message, WPARAM key, LPARAM lparam);

LRESULT CALLBACK paint_view(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The window class has CS_DBLCLKS, so the second press of a double-click arrives as
  // WM_LBUTTONDBLCLK in place of another WM_LBUTTONDOWN: one double-click gives one "view clicked"
  // and one "view double-clicked". Neither returns here, so DefWindowProcW still sees the message.
  if (message == WM_LBUTTONDOWN) view_clicked(window);
  if (message == WM_LBUTTONDBLCLK) view_double_clicked(window);
  // A key that the host has handled ends here. Without the return, DefWindowProcW would still act
  // on system keys, for example turning Alt+F4 into a close command.
  if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_KEYUP || message == WM_SYSKEYUP) &&
      view_key(window, message, wparam, lparam)) {
    return 0;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    // BeginPaint also marks the area as painted. Leaving it out would make Windows send WM_PAINT
    // again and again.
    HDC dc = BeginPaint(window, &paint);
    HBRUSH magenta = CreateSolidBrush(RGB(0xFF, 0x00, 0xFF));
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, magenta);
    // A brush made with CreateSolidBrush belongs to its maker; without this each repaint would use
    // up one more GDI object.
    DeleteObject(magenta);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The list of handlers for one event of a view or controller. Handlers are called in the order
// they were added and stay listed as long as the owner lives, because the remove_ methods of the
// owners answer E_NOTIMPL.
template <class Handler>
struct Handlers {
  std::vector<ComPtr<Handler>> list;
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    list.push_back(ComPtr<Handler>::share(handler));
    // The token is the handler's place counted from one: the first added gets 1, the second 2. The
    // caller may pass null if it does not want it.
    if (token) token->value = static_cast<INT64>(list.size());
    return S_OK;
  }
  // Calls the handlers directly, so they have finished when this returns. That is what lets
  // callers read the decision (cancelled, handled, response) from the arguments on the very next
  // line, unless the handler took a deferral. The handlers' own results are ignored.
  template <class Sender, class Args>
  void fire(Sender* sender, Args* args) {
    const auto copy = list;  // a handler may add or remove others
    for (const auto& handler : copy) handler->Invoke(sender, args);
  }
};

// --- Event arguments ------------------------------------------------------------

class Deferral final : public ComObject<ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> completed) : completed_(std::move(completed)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    // The function is moved out before it is called, so a second Complete, or one made from inside
    // the callback, finds nothing and does nothing. DownloadArgs needs this, as its callback gives
    // up a reference that may be released once only.
    if (completed_) std::exchange(completed_, nullptr)();
    return S_OK;
  }

 private:
  std::function<void()> completed_;
};

// A plain GET without a body. The two text getters return a new copy at each call, which the
// caller must free; a null content stream with S_OK says there is no body.
class Request final : public ComObject<ICoreWebView2WebResourceRequest> {
 public:
  explicit Request(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return *uri = co_task_copy(uri_), S_OK; }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return *method = co_task_copy("GET"), S_OK; }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override { return *content = nullptr, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }

 private:
  std::string uri_;
};

// Holds what the program passed to CreateWebResourceResponse until navigate describes it in the
// log. The stream may be null, for an answer without a body.
class Response final : public ComObject<ICoreWebView2WebResourceResponse> {
 public:
  Response(ComPtr<IStream> content, int status, std::string reason, std::string headers)
      : content_(std::move(content)), status_(status), reason_(std::move(reason)), headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    // The caller receives a reference of its own, as COM asks of an interface returned through a
    // pointer, so one is added first. A null stream is passed on as it is.
    if (content_) content_->AddRef();
    return *content = content_.get(), S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override { return *status = status_, S_OK; }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override { return *reason = co_task_copy(reason_), S_OK; }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }

  // How the engine would take it: the status, each header, and the body's
  // first bytes, which the engine shows as they are (no content decoding).
  std::string describe() const {
    std::string headers = headers_;
    // Turns each line break between headers into a separator so the answer fits on one log line:
    // "A: 1\r\nB: 2" becomes "A: 1 | B: 2". Searching from the start each time still ends, because
    // the replacement contains no line break.
    for (std::size_t at; (at = headers.find("\r\n")) != std::string::npos;) headers.replace(at, 2, " | ");
    std::string body;
    if (content_) {
      char start[16] = {};
      ULONG read = 0;
      LARGE_INTEGER origin{};
      // The stream may have been read or written before, which would leave its position past the
      // start; rewinding makes the excerpt the body's real first bytes. Afterwards the position
      // stands behind the bytes read.
      content_->Seek(origin, STREAM_SEEK_SET, nullptr);
      // At most 15 bytes of the 16 are asked for, and assign takes just the count actually read,
      // so a shorter or empty body gives a shorter text. "<!doctype html>" is exactly 15 bytes and
      // would appear whole.
      content_->Read(start, sizeof start - 1, &read);
      body.assign(start, read);
      // Line breaks in the excerpt would split the log entry, so they become spaces.
      for (char& c : body) if (c == '\n' || c == '\r') c = ' ';
    }
    return std::to_string(status_) + " " + reason_ + " | " + headers + " | body: " + body;
  }

 private:
  ComPtr<IStream> content_;
  int status_;
  std::string reason_;
  std::string headers_;
};

// Carries one request to the program's handler and its answer back. The response stays null until
// put_Response is called, which the callers log as "no answer".
class ResourceRequestedArgs final : public ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit ResourceRequestedArgs(std::string uri) : request_(ComPtr<Request>::adopt(new Request(std::move(uri)))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    request_->AddRef();
    return *request = request_.get(), S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    if (response_) response_->AddRef();
    return *response = response_.get(), S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // A later call replaces the earlier answer, so with several handlers the last one to set a
    // response decides.
    response_ = ComPtr<ICoreWebView2WebResourceResponse>::share(response);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    return *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, S_OK;
  }
  ICoreWebView2WebResourceResponse* response() const { return response_.get(); }

 private:
  ComPtr<Request> request_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
};

// One object per report of a navigation: the start and the redirect each get their own, with the
// same id, so a cancel set on one does not show on the other. The last put_Cancel wins.
class NavigationStartingArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::string uri, UINT64 id, BOOL redirected = FALSE)
      : uri_(std::move(uri)), id_(id), redirected_(redirected) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return *uri = co_task_copy(uri_), S_OK; }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return *value = FALSE, S_OK; }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return *value = redirected_, S_OK; }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return *cancel = cancel_, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override { return cancel_ = cancel, S_OK; }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return *id = id_, S_OK; }
  bool cancelled() const { return cancel_; }

 private:
  std::string uri_;
  UINT64 id_;
  BOOL redirected_;
  BOOL cancel_ = FALSE;
};

class ContentLoadingArgs final : public ComObject<ICoreWebView2ContentLoadingEventArgs> {
 public:
  ContentLoadingArgs(UINT64 id, BOOL error_page) : id_(id), error_page_(error_page) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override { return *value = error_page_, S_OK; }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return *id = id_, S_OK; }

 private:
  UINT64 id_;
  BOOL error_page_;
};

class NavigationCompletedArgs final : public ComObject<ICoreWebView2NavigationCompletedEventArgs> {
 public:
  // The status defaults to the enumeration's zero value; successful navigations leave it so, while
  // cancelled and failed ones pass theirs.
  NavigationCompletedArgs(UINT64 id, BOOL success, COREWEBVIEW2_WEB_ERROR_STATUS status = {})
      : id_(id), success_(success), status_(status) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override { return *value = success_, S_OK; }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    return *status = status_, S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return *id = id_, S_OK; }

 private:
  UINT64 id_;
  BOOL success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

class MessageArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  MessageArgs(std::string source, std::string json) : source_(std::move(source)), json_(std::move(json)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return *source = co_task_copy(source_), S_OK; }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override { return *json = co_task_copy(json_), S_OK; }
  // The messages posted here are JSON objects, not strings, and for those the WebView2 interface
  // answers this call with E_INVALIDARG. A host has to read them with get_WebMessageAsJson.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR*) override { return E_INVALIDARG; }

 private:
  std::string source_;
  std::string json_;
};

class ProcessFailedArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    return *kind = kind_, S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// Records what the host does with a request for a window. Neither setter opens anything; they just
// leave marks for outcome().
class NewWindowArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return *uri = co_task_copy("http://popup.example/"), S_OK; }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return new_window_ = true, S_OK; }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override { return *window = nullptr, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override { return handled_ = handled, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return *handled = handled_, S_OK; }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return *value = TRUE, S_OK; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override { return E_NOTIMPL; }
  // The order matters: supplying a window counts as "opened" even if Handled is set too, Handled
  // alone is a refusal, and with neither the runtime would open a window itself.
  std::string outcome() const { return new_window_ ? "opened" : handled_ ? "refused" : "opened by the runtime"; }

 private:
  bool new_window_ = false;
  BOOL handled_ = FALSE;
};

class PermissionArgs final : public ComObject<ICoreWebView2PermissionRequestedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return *uri = co_task_copy("http://site.example/"), S_OK; }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    return *kind = COREWEBVIEW2_PERMISSION_KIND{2}, S_OK;  // the camera
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return *value = TRUE, S_OK; }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override { return *state = state_, S_OK; }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override { return state_ = state, S_OK; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  // The state starts as DEFAULT, so a host that leaves it alone, or sets DEFAULT, is logged as
  // "asked": the runtime would put the question to the user.
  std::string outcome() const {
    return state_ == COREWEBVIEW2_PERMISSION_STATE_DENY ? "denied" : state_ == COREWEBVIEW2_PERMISSION_STATE_ALLOW ? "allowed" : "asked";
  }

 private:
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

// A download offered to the host, which may decide within the event or take a deferral and decide
// later. It never transfers a file; it keeps the cancel flag, path and handled flag so that
// outcome() can say what would have happened.
class DownloadArgs final : public ComObject<ICoreWebView2DownloadStartingEventArgs> {
 public:
  explicit DownloadArgs(std::string subject) : subject_(std::move(subject)) {}
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return *cancel = cancel_, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override { return cancel_ = cancel, S_OK; }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
    return *path = co_task_copy("C:\\users\\Public\\Downloads\\movie.mp4"), S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override { return path_ = narrow(path), S_OK; }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return *handled = handled_, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override { return handled_ = handled, S_OK; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    deferred_ = true;
    // The code that fired the event drops its pointer soon after, while the decision may come much
    // later, for example after a dialog. This extra reference keeps the object alive until the
    // deferral is completed, and the callback gives it back.
    AddRef();
    *deferral = new Deferral([this] {
      // The outcome is worked out afresh here, when the decision is final. A deferred download
      // thus logs twice: first "DownloadStarting -> deferred", then "download decided: cancelled"
      // or "to" and the chosen path.
      record(subject_ + " download decided: " + outcome());
      if (decided) decided(cancel_);
      // This has to be the last statement: it may drop the final reference and delete the object
      // whose members the lines above read.
      Release();
    });
    return S_OK;
  }
  // Optional, and called just when a deferral is completed, never for a decision made within the
  // event. It has to be set before the event is fired, because a handler may complete its deferral
  // at once.
  std::function<void(bool cancelled)> decided;
  // Tested from the strongest decision down: a cancel overrides a path already set, and a path
  // overrides the deferral. A cancelled download with a path is therefore "cancelled", and a
  // deferral completed without any choice still reads "deferred".
  std::string outcome() const {
    if (cancel_) return "cancelled";
    if (!path_.empty()) return std::string("to ") + path_ + (handled_ ? " (no runtime dialog)" : "");
    if (deferred_) return "deferred";
    return "saved by the runtime";
  }

 private:
  std::string subject_;
  BOOL cancel_ = FALSE;
  BOOL handled_ = FALSE;
  bool deferred_ = false;
  std::string path_;
};

// One key event on its way to the host. handled() is read after the event has fired and decides
// whether the key goes on to the page.
class AcceleratorArgs final : public ComObject<ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  AcceleratorArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key, LPARAM lparam) : kind_(kind), key_(key), lparam_(lparam) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override { return *kind = kind_, S_OK; }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override { return *key = key_, S_OK; }
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lparam) override {
    return *lparam = static_cast<INT>(lparam_), S_OK;
  }
  // Unpacks the lparam of a Windows key message: bits 0 to 15 repeat count, 16 to 23 scan code, 24
  // extended key, 29 Alt held, 30 was down before, 31 being released. 0x00010001 gives repeat 1,
  // scan code 1 and four times FALSE; 0xC0010001, the same key's release, sets the last two.
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) override {
    *status = {static_cast<UINT32>(lparam_ & 0xFFFF), static_cast<UINT32>((lparam_ >> 16) & 0xFF),
               (lparam_ >> 24) & 1 ? TRUE : FALSE, (lparam_ >> 29) & 1 ? TRUE : FALSE,
               (lparam_ >> 30) & 1 ? TRUE : FALSE, (lparam_ >> 31) & 1 ? TRUE : FALSE};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return *handled = handled_, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override { return handled_ = handled, S_OK; }
  bool handled() const { return handled_; }

 private:
  COREWEBVIEW2_KEY_EVENT_KIND kind_;
  UINT key_;
  LPARAM lparam_;
  BOOL handled_ = FALSE;
};

// --- The web view, its settings and its controller ---------------------------------

class Settings final : public ComObject<ICoreWebView2Settings> {
 public:
  // The subject, such as "view1", is put in front of each log line to tell the views' settings
  // apart.
  explicit Settings(std::string subject) : subject_(std::move(subject)) {}
// Defines a pair for a setting that has no effect on the view: put logs the value without keeping
// it, and get answers TRUE whatever was put. A setting whose value has to matter needs its own
// pair, as IsScriptEnabled has.
#define LUMARO_SETTING(name)                                                               \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override { return *value = TRUE, S_OK; } \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {                               \
    record(subject_ + " put_" #name " " + (value ? "TRUE" : "FALSE"));                       \
    return S_OK;                                                                             \
  }
  // Kept, unlike the settings below, because navigate reads it through scripts() to choose what
  // the site's first document does.
  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) override { return *value = scripts_, S_OK; }
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override {
    record(subject_ + " put_IsScriptEnabled " + (value ? "TRUE" : "FALSE"));
    return scripts_ = value, S_OK;
  }
  LUMARO_SETTING(IsWebMessageEnabled)
  LUMARO_SETTING(AreDefaultScriptDialogsEnabled)
  LUMARO_SETTING(IsStatusBarEnabled)
  LUMARO_SETTING(AreDevToolsEnabled)
  LUMARO_SETTING(AreDefaultContextMenusEnabled)
  LUMARO_SETTING(AreHostObjectsAllowed)
  LUMARO_SETTING(IsZoomControlEnabled)
  LUMARO_SETTING(IsBuiltInErrorPageEnabled)
#undef LUMARO_SETTING
  bool scripts() const { return scripts_; }

 private:
  std::string subject_;
  BOOL scripts_ = TRUE;
};

void when_released(const char* variable, std::function<void()> ready);

// What has already gone wrong in this process, shared by its views. The flags live outside WebView
// because a program may answer a failure with a new view; if they were per view, the replacement
// would fail in the same way and recovery could never be seen.
struct Course {
  int views_failed = 0;
  bool script_failed = false;
  bool failed_once = false;
  bool load_failed_once = false;
  bool download_retried = false;
};
Course course;

// A view without an engine: it keeps the host's handlers and calls them in the order a browser
// would. Calls from the host are logged at once and their effects queued with later(), so the host
// never gets an event from inside its own Navigate or ExecuteScript. Queued tasks hold a reference
// and may outlive the controller, so each path that raises events checks closed_ first.
class WebView final : public ComObject<ICoreWebView2_4> {
 public:
  explicit WebView(std::string subject);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // The earlier interfaces are bases of ICoreWebView2_4, so the same pointer serves for each of
    // them. Other ids go to ComObject; leaving an earlier one out here would make the program
    // believe that the feature is absent.
    if (IsEqualIID(iid, ICoreWebView2::iid) || IsEqualIID(iid, ICoreWebView2_2::iid) ||
        IsEqualIID(iid, ICoreWebView2_3::iid)) {
      AddRef();
      return *out = static_cast<ICoreWebView2_4*>(this), S_OK;
    }
    return ComObject::QueryInterface(iid, out);
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    settings_->AddRef();
    return *settings = settings_.get(), S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return *uri = co_task_copy(source_), S_OK; }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    const std::string address = narrow(uri);
    record(subject_ + " Navigate " + address);
    // The captured pointer keeps the view alive until the task runs, and the address is copied
    // because the caller's text need not last that long. If the view is closed in between,
    // navigate returns without an event.
    later([self = ComPtr<WebView>::share(this), address] { self->navigate(address); });
    return S_OK;
  }
  // The shell's own page, named by the problem it shows.
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    const std::string text = narrow(html);
    const std::string key = "\"problem\":\"";
    // With the key found at 20 and 11 characters long, the value starts at 31; a closing quote at
    // 38 gives 38 - 20 - 11 = 7 characters. Without a closing quote the count becomes huge and
    // substr stops at the end of the text. A page without the key logs an empty problem.
    const std::size_t at = text.find(key);
    const std::string problem =
        at == std::string::npos ? "" : text.substr(at + key.size(), text.find('"', at + key.size()) - at - key.size());
    record(subject_ + " NavigateToString (" + std::to_string(text.size()) + " bytes) problem " + problem);
    // The second argument marks a page of the shell's own, which leaves source_ alone, so a later
    // Reload goes back to the address that was shown before.
    later([self = ComPtr<WebView>::share(this)] { self->navigate("about:blank", true); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                        EventRegistrationToken* token) override {
    return frame_starting_.add(handler, token);
  }
  // Just Page.crash has an effect; other methods are logged and answered with an empty result. For
  // the crash, the process failure is raised first and the method's own completion after it, so a
  // handler for the failure runs before the caller hears back.
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR method, LPCWSTR parameters,
                                                       ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) override {
    const std::string name = narrow(method);
    record(subject_ + " CallDevToolsProtocolMethod " + name + " " + narrow(parameters));
    later([self = ComPtr<WebView>::share(this), name,
           done = ComPtr<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>::share(handler)] {
      if (name == "Page.crash" && !self->closed_) {
        // Cleared before the failure is raised, so a host that answers by loading the page again
        // finds a view that runs scripts. It also disarms the release waiting in hang(), which
        // checks this flag.
        self->hung_ = false;
        self->held_.clear();  // a dead renderer runs no more scripts
        self->fullscreen_ = FALSE;
        record(self->subject_ + " render process exits");
        const auto failed = ComPtr<ProcessFailedArgs>::adopt(
            new ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED));
        self->failures_.fire(static_cast<ICoreWebView2*>(self.get()), failed.get());
      }
      if (done) done->Invoke(S_OK, L"{}");
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return starting_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override {
    return loading_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    return completed_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    return permissions_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    return failures_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    const std::string text = narrow(script);
    const bool bridge = text.find("__HOST_BRIDGE__") != std::string::npos &&
                        text.find("chrome.webview") != std::string::npos;
    record(subject_ + " AddScriptToExecuteOnDocumentCreated " + (bridge ? "(the bridge)" : "(another script)"));
    // The exchange comes second, so the single failure is used up just when the option is set. The
    // flag belongs to the process: the first call from whichever view comes first fails, and the
    // calls after it succeed.
    const bool fails = environment_variable("LUMARO_STANDIN_FAIL_SCRIPT") == "once" &&
                       !std::exchange(course.script_failed, true);
    if (fails) record(subject_ + " AddScriptToExecuteOnDocumentCreated fails with 0x80004005");
    // The call itself still returns S_OK; the failure reaches the host through the completion
    // handler, with a null script id.
    later([fails, done = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler)] {
      if (done) done->Invoke(fails ? E_FAIL : S_OK, fails ? nullptr : L"1");
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    const std::string text = narrow(script);
    record(subject_ + " ExecuteScript " + text);
    // Checked when the call is made: the handler is kept unanswered until hang()'s release answers
    // it or a crash drops it. The script's text is not kept, so a held reload or fullscreen exit
    // has no effect later.
    if (hung_) {  // the page's main thread is stuck: no script completes
      held_.push_back(ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler));
      return S_OK;
    }
    later([self = ComPtr<WebView>::share(this), text,
           done = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler)] {
      // The reload has to match this text exactly, while the fullscreen exit below is found
      // anywhere in the script. The navigation runs through its events here, so the host sees them
      // before this script's own completion.
      if (text == "window.location.reload()") self->navigate(self->source_);
      if (text.find("document.exitFullscreen()") != std::string::npos && self->fullscreen_) {
        // A page busy in a script of its own leaves when it is done, if ever.
        if (environment_variable("LUMARO_STANDIN_BUSY_IN_FULLSCREEN") == "1") {
          record(self->subject_ + " page busy: it stays in fullscreen");
        } else {
          // Leaving fullscreen raises its event before the script completes, so by the time the
          // host's completion handler runs it has already heard of the change.
          self->set_fullscreen(false);
        }
      }
      if (done) done->Invoke(S_OK, L"null");
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    record(subject_ + " PostWebMessageAsJson " + narrow(json));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return messages_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return new_windows_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return resources_.add(handler, token);
  }
  // The pattern is kept and logged but selects nothing: WebResourceRequested goes to the handlers
  // whatever it says. try_what_a_site_may_not depends on that to put a request before them from
  // the site's view.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    filter_ = narrow(uri);
    record(subject_ + " AddWebResourceRequestedFilter " + filter_ + " " + std::to_string(context));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                 EventRegistrationToken* token) override {
    return downloads_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, EventRegistrationToken* token) override {
    return fullscreen_changed_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return close_requested_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override { return *value = fullscreen_, S_OK; }
  HRESULT STDMETHODCALLTYPE Reload() override {
    record(subject_ + " Reload");
    // The address is read when the task runs, not when Reload is called, so a navigation queued
    // earlier has already set it.
    later([self = ComPtr<WebView>::share(this)] { self->navigate(self->source_); });
    return S_OK;
  }

  // Called by the program but of no consequence here.
#define LUMARO_NO_EFFECT(name, ...) \
  HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { return E_NOTIMPL; }
  // These methods answer E_NOTIMPL and write no log line. Since the remove_ calls are among them,
  // a handler once added keeps being called until the view itself is gone.
  LUMARO_NO_EFFECT(remove_NavigationStarting, EventRegistrationToken)
  LUMARO_NO_EFFECT(remove_ContentLoading, EventRegistrationToken)
  LUMARO_NO_EFFECT(add_SourceChanged, ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*)
  LUMARO_NO_EFFECT(remove_SourceChanged, EventRegistrationToken)
  LUMARO_NO_EFFECT(add_HistoryChanged, ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*)
  LUMARO_NO_EFFECT(remove_HistoryChanged, EventRegistrationToken)
  LUMARO_NO_EFFECT(remove_NavigationCompleted, EventRegistrationToken)
  LUMARO_NO_EFFECT(remove_FrameNavigationStarting, EventRegistrationToken)
  LUMARO_NO_EFFECT(add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*)
  LUMARO_NO_EFFECT(remove_FrameNavigationCompleted, EventRegistrationToken)
  LUMARO_NO_EFFECT(add_ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler*, EventRegistrationToken*)
  LUMARO_NO_EFFECT(remove_ScriptDialogOpening, EventRegistrationToken)
  LUMARO_NO_EFFECT(remove_PermissionRequested, EventRegistrationToken)
  LUMARO_NO_EFFECT(remove_ProcessFailed, EventRegistrationToken)
  LUMARO_NO_EFFECT(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
  LUMARO_NO_EFFECT(CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                   ICoreWebView2CapturePreviewCompletedHandler*)
  LUMARO_NO_EFFECT(PostWebMessageAsString, LPCWSTR)
  LUMARO_NO_EFFECT(remove_WebMessageReceived, EventRegistrationToken)
  LUMARO_NO_EFFECT(get_BrowserProcessId, UINT32*)
  LUMARO_NO_EFFECT(get_CanGoBack, BOOL*)
  LUMARO_NO_EFFECT(get_CanGoForward, BOOL*)
  LUMARO_NO_EFFECT(GoBack)
  LUMARO_NO_EFFECT(GoForward)
  LUMARO_NO_EFFECT(GetDevToolsProtocolEventReceiver, LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**)
  LUMARO_NO_EFFECT(Stop)
  LUMARO_NO_EFFECT(remove_NewWindowRequested, EventRegistrationToken)
  LUMARO_NO_EFFECT(add_DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler*, EventRegistrationToken*)
  LUMARO_NO_EFFECT(remove_DocumentTitleChanged, EventRegistrationToken)
  LUMARO_NO_EFFECT(get_DocumentTitle, LPWSTR*)
  LUMARO_NO_EFFECT(AddHostObjectToScript, LPCWSTR, VARIANT*)
  LUMARO_NO_EFFECT(RemoveHostObjectFromScript, LPCWSTR)
  LUMARO_NO_EFFECT(OpenDevToolsWindow)
  LUMARO_NO_EFFECT(remove_ContainsFullScreenElementChanged, EventRegistrationToken)
  LUMARO_NO_EFFECT(remove_WebResourceRequested, EventRegistrationToken)
  LUMARO_NO_EFFECT(RemoveWebResourceRequestedFilter, LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT)
  LUMARO_NO_EFFECT(remove_WindowCloseRequested, EventRegistrationToken)
  LUMARO_NO_EFFECT(add_WebResourceResponseReceived, ICoreWebView2WebResourceResponseReceivedEventHandler*,
                   EventRegistrationToken*)
  LUMARO_NO_EFFECT(remove_WebResourceResponseReceived, EventRegistrationToken)
  LUMARO_NO_EFFECT(NavigateWithWebResourceRequest, ICoreWebView2WebResourceRequest*)
  LUMARO_NO_EFFECT(add_DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler*, EventRegistrationToken*)
  LUMARO_NO_EFFECT(remove_DOMContentLoaded, EventRegistrationToken)
  LUMARO_NO_EFFECT(get_CookieManager, ICoreWebView2CookieManager**)
  LUMARO_NO_EFFECT(get_Environment, ICoreWebView2Environment**)
  LUMARO_NO_EFFECT(TrySuspend, ICoreWebView2TrySuspendCompletedHandler*)
  LUMARO_NO_EFFECT(Resume)
  LUMARO_NO_EFFECT(get_IsSuspended, BOOL*)
  LUMARO_NO_EFFECT(SetVirtualHostNameToFolderMapping, LPCWSTR, LPCWSTR, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND)
  LUMARO_NO_EFFECT(ClearVirtualHostNameToFolderMapping, LPCWSTR)
  LUMARO_NO_EFFECT(add_FrameCreated, ICoreWebView2FrameCreatedEventHandler*, EventRegistrationToken*)
  LUMARO_NO_EFFECT(remove_FrameCreated, EventRegistrationToken)
  LUMARO_NO_EFFECT(remove_DownloadStarting, EventRegistrationToken)
#undef LUMARO_NO_EFFECT

  void close() { closed_ = true; }
  // A borrowed handle to the program's window, used by download() to close it; the view does not
  // own it.
  void set_parent(HWND parent) { parent_ = parent; }
  // The page's own fullscreen: in or out, as a video's double-click does.
  void set_fullscreen(bool fullscreen) {
    // A request for the state the page is already in raises nothing, so the host gets one event
    // for each real change.
    if (closed_ || fullscreen == fullscreen_) return;
    // Set before the event, because the event carries null arguments: a handler learns the new
    // state by calling get_ContainsFullScreenElement and must already find it changed.
    fullscreen_ = fullscreen;
    record(subject_ + (fullscreen ? " page enters fullscreen" : " page leaves fullscreen"));
    fullscreen_changed_.fire(static_cast<ICoreWebView2*>(this), static_cast<IUnknown*>(nullptr));
  }
  void double_clicked() {
    record(subject_ + " view double-clicked");
    // A hung page cannot react to the mouse, so the double-click is logged but changes nothing.
    if (!hung_) set_fullscreen(!fullscreen_);
  }
  void page_closes() {
    if (closed_) return;
    record(subject_ + " page calls window.close()");
    // Just tells the host that the page asked; the view stays open until the host closes its
    // controller.
    close_requested_.fire(static_cast<ICoreWebView2*>(this), static_cast<IUnknown*>(nullptr));
  }
  void clicked() {
    record(subject_ + " view clicked");
    // Queued rather than done here, because this runs inside the view's own mouse message: a host
    // that closes the view in answer would destroy the window while its procedure is still at
    // work.
    if (environment_variable("LUMARO_STANDIN_PAGE_CLOSE") == "1") later([self = ComPtr<WebView>::share(this)] { self->page_closes(); });
    if (environment_variable("LUMARO_STANDIN_DOWNLOAD") == "1") later([self = ComPtr<WebView>::share(this)] { self->download(); });
  }

 private:
  bool is_bundle(const std::string& address) const { return address.rfind("lumaro:", 0) == 0; }
  void navigate(const std::string& address, bool own_page = false);
  void after_splash_load();
  void download() {
    if (closed_) return;
    const auto args = ComPtr<DownloadArgs>::adopt(new DownloadArgs(subject_));
    // Set before the event is fired, as a handler may complete its deferral right away. It holds
    // the view for as long as the download is undecided.
    args->decided = [self = ComPtr<WebView>::share(this)](bool cancelled) {
      // The retry flag is touched just on a cancel, so a saved download does not use it up. The
      // first cancel in the process brings one new download; a cancel of that one brings no more.
      if (cancelled && !std::exchange(course.download_retried, true)) later([self] { self->download(); });
    };
    downloads_.fire(static_cast<ICoreWebView2*>(this), args.get());
    record(subject_ + " DownloadStarting -> " + args->outcome());
    if (environment_variable("LUMARO_STANDIN_DOWNLOAD") == "close" && parent_) {
      record(subject_ + " its window is closed");
      // SendMessageW returns once the window has dealt with WM_CLOSE, by which time this view may
      // be closed too. Nothing may use its state after this line.
      SendMessageW(parent_, WM_CLOSE, 0, 0);
    }
  }
  void hang() {
    if (closed_) return;
    // Set before the failure is raised, so a script that the host runs from its handler to probe
    // the page is already held.
    hung_ = true;
    record(subject_ + " render process unresponsive");
    const auto failed = ComPtr<ProcessFailedArgs>::adopt(
        new ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE));
    failures_.fire(static_cast<ICoreWebView2*>(this), failed.get());
    // when_released takes an unset variable as already released, which would end the hang at the
    // next turn of the loop. Without a file to wait for, the hang therefore has to last until
    // Page.crash or the view's close.
    if (environment_variable("LUMARO_STANDIN_HANG_RELEASE").empty()) return;
    when_released("LUMARO_STANDIN_HANG_RELEASE", [self = ComPtr<WebView>::share(this)] {
      // While the file was awaited, Page.crash may have ended the hang or the host may have closed
      // the view; then there is nobody left to answer.
      if (!self->hung_ || self->closed_) return;
      self->hung_ = false;
      record(self->subject_ + " render process answers again");
      // The list is emptied before the handlers are called. They are answered in the order the
      // scripts came, each with the result "0", and since hung_ is already false a script started
      // from one of them is queued as usual.
      for (const auto& done : std::exchange(self->held_, {})) done->Invoke(S_OK, L"0");
    });
  }
  void frame_navigation(const std::string& address) {
    // Frames get the fixed id 0 and no completion event, and source_ stays as it is: for the host
    // this is just a question of whether the frame may go there.
    const auto starting = ComPtr<NavigationStartingArgs>::adopt(new NavigationStartingArgs(address, 0));
    frame_starting_.fire(static_cast<ICoreWebView2*>(this), starting.get());
    record(subject_ + " FrameNavigationStarting " + address + (starting->cancelled() ? " cancelled" : " allowed"));
  }
  void hand_off();
  void try_what_a_site_may_not(bool scripts);
  void try_links();
  void post(const std::string& json) {
    record(subject_ + " posts " + json);
    // The sender's address is the view's current one. That is how the host can tell the splash's
    // message, which comes from a lumaro: address, from one with the same command sent by the
    // site.
    const ComPtr<MessageArgs> args = ComPtr<MessageArgs>::adopt(new MessageArgs(source_, json));
    messages_.fire(static_cast<ICoreWebView2*>(this), args.get());
  }

  std::string subject_;
  ComPtr<Settings> settings_;
  std::string source_;
  std::string filter_;
  // Raised before use, so the first navigation has id 1. Cancelled and failed navigations and the
  // shell's own pages take a number as well.
  UINT64 navigations_ = 0;
  // Counts just the documents that reach a normal ContentLoading in this view. Cancelled
  // navigations, error pages, the shell's own pages and loads that never complete do not count, so
  // "first" and "second" document mean ones that really loaded.
  int loads_ = 0;
  bool closed_ = false;
  bool hung_ = false;
  BOOL fullscreen_ = FALSE;
  // Null until the controller's constructor sets it.
  HWND parent_ = nullptr;
  // Completion handlers of scripts that the host ran while the page was hung.
  std::vector<ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>> held_;
  Handlers<ICoreWebView2NavigationStartingEventHandler> starting_;
  Handlers<ICoreWebView2NavigationStartingEventHandler> frame_starting_;
  Handlers<ICoreWebView2ContentLoadingEventHandler> loading_;
  Handlers<ICoreWebView2NavigationCompletedEventHandler> completed_;
  Handlers<ICoreWebView2PermissionRequestedEventHandler> permissions_;
  Handlers<ICoreWebView2ProcessFailedEventHandler> failures_;
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> messages_;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_windows_;
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> resources_;
  Handlers<ICoreWebView2DownloadStartingEventHandler> downloads_;
  Handlers<ICoreWebView2ContainsFullScreenElementChangedEventHandler> fullscreen_changed_;
  Handlers<ICoreWebView2WindowCloseRequestedEventHandler> close_requested_;
};

// Ties a WebView to a child window in the program's window. Mouse and key messages arrive in
// paint_view, which finds the objects again through pointers stored on the window, so the window
// has to be gone before they are; Close and the destructor both see to that.
class Controller final : public ComObject<ICoreWebView2Controller2> {
 public:
  Controller(std::string subject, HWND parent)
      : subject_(std::move(subject)), web_view_(ComPtr<WebView>::adopt(new WebView(subject_))) {
    ++open_;
    WNDCLASSW window_class{};
    // Without this style Windows would send a second WM_LBUTTONDOWN and never a double-click
    // message, and the page could not be put into fullscreen.
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = paint_view;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"LumaroStandinView";
    // Runs for each controller. After the first, registration fails because the class exists, and
    // the existing class serves the later views too.
    RegisterClassW(&window_class);
    // Created with no size and without WS_VISIBLE, so nothing shows until the host has called both
    // put_Bounds and put_IsVisible.
    view_ = CreateWindowExW(0, L"LumaroStandinView", L"", WS_CHILD, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(view_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(web_view_.get()));
    // Stored as a Controller pointer, and view_key casts it back to exactly that type. A pointer
    // to one of its interfaces must not be stored here, as the untyped handle would not adjust it.
    SetPropW(view_, kControllerProperty, this);
    web_view_->set_parent(parent);
  }
  static constexpr wchar_t kControllerProperty[] = L"LumaroStandinController";

  // A key message in the view: the host hears of the runtime's accelerator
  // keys first, and Handled keeps one from the page.
  bool key(UINT message, UINT key, LPARAM lparam) {
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const bool system = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
    // The high bit of GetKeyState tells whether the key was down when the message being handled
    // was generated, so a modifier released since then still counts.
    const bool chord = (GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000);
    // Keys that produce no character map to 0: F11 or an arrow key is an accelerator on its own,
    // while R maps to its letter and becomes one just with Ctrl or Alt.
    const bool accelerator = key == VK_ESCAPE || chord || MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) == 0;
    // The modifiers are left out by name, since they would pass the test above: Ctrl maps to no
    // character and also makes itself a chord. A false result lets the key go on to the page.
    if (!accelerator || key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) return false;
    const auto kind = system ? (down ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN : COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP)
                             : (down ? COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN : COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP);
    const auto args = ComPtr<AcceleratorArgs>::adopt(new AcceleratorArgs(kind, key, lparam));
    accelerators_.fire(static_cast<ICoreWebView2Controller*>(this), args.get());
    // Key-ups are reported to the host too but not logged, so a simple press leaves one line, such
    // as "key 0x1B" for Escape. A key held down repeats its key-down and logs each time.
    if (down) {
      char text[32];
      std::snprintf(text, sizeof text, "0x%02X", key);
      record(subject_ + " key " + text + (chord ? " (with Ctrl or Alt)" : "") +
             (args->handled() ? " taken by the host" : " to the page"));
    }
    return args->handled();
  }
  ~Controller() override {
    // Covers a controller released without Close. The window is checked first because destroying
    // the program's window takes its child windows along.
    if (view_ && IsWindow(view_)) DestroyWindow(view_);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, ICoreWebView2Controller::iid)) {
      AddRef();
      return *out = static_cast<ICoreWebView2Controller2*>(this), S_OK;
    }
    return ComObject::QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override { return *visible = IsWindowVisible(view_), S_OK; }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    record(subject_ + " put_IsVisible " + (visible ? "TRUE" : "FALSE"));
    // SW_SHOWNA shows the view without activating it, so the keyboard stays where it was until
    // MoveFocus.
    ShowWindow(view_, visible ? SW_SHOWNA : SW_HIDE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override { return GetClientRect(view_, bounds), S_OK; }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    const std::string size = std::to_string(bounds.right - bounds.left) + "x" + std::to_string(bounds.bottom - bounds.top);
    // Only a changed size is logged, which keeps a drag or a repeated layout from filling the log:
    // bounds from (10, 20) to (810, 620) give "800x600", and moving the same rectangle adds no
    // line although the window does move. The first call always logs, as the stored size starts
    // empty.
    if (size != size_) record(subject_ + " put_Bounds " + size);
    size_ = size;
    MoveWindow(view_, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
    char text[16];
    // The longest result, such as "#ffffff/255", takes 11 characters and a terminator, which fits
    // in the 16.
    std::snprintf(text, sizeof text, "#%02x%02x%02x/%u", color.R, color.G, color.B, color.A);
    record(subject_ + " put_DefaultBackgroundColor " + text);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    // From here on key messages reach paint_view. After Close the handle is null, and the call
    // succeeds without moving the focus.
    if (view_) SetFocus(view_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
    return accelerators_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override { return *zoom = zoom_, S_OK; }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override {
    char text[32];
    // "%g" drops trailing zeros: 1.0 is logged as "1" and 1.25 as "1.25".
    std::snprintf(text, sizeof text, "%g", zoom);
    record(subject_ + " put_ZoomFactor " + text);
    zoom_ = zoom;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    // A second Close has to do nothing, or the count of open controllers would drop twice and the
    // closing tally of texts would come too early.
    if (closed_) return S_OK;
    closed_ = true;
    record(subject_ + " Close");
    // The view object may live on in queued tasks. This mark makes them return without events once
    // the host has let go of it.
    web_view_->close();
    if (view_ && IsWindow(view_)) DestroyWindow(view_);
    view_ = nullptr;
    // The program frees each text as it takes it: with its last view
    // closed, none it was handed is left.
    if (--open_ == 0) record("texts handed out and not freed: " + std::to_string(texts().outstanding()));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
    web_view_->AddRef();
    return *web_view = web_view_.get(), S_OK;
  }

#define LUMARO_NO_EFFECT(name, ...) \
  HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { return E_NOTIMPL; }
  LUMARO_NO_EFFECT(add_ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler*, EventRegistrationToken*)
  LUMARO_NO_EFFECT(remove_ZoomFactorChanged, EventRegistrationToken)
  LUMARO_NO_EFFECT(SetBoundsAndZoomFactor, RECT, double)
  LUMARO_NO_EFFECT(add_MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*)
  LUMARO_NO_EFFECT(remove_MoveFocusRequested, EventRegistrationToken)
  LUMARO_NO_EFFECT(add_GotFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
  LUMARO_NO_EFFECT(remove_GotFocus, EventRegistrationToken)
  LUMARO_NO_EFFECT(add_LostFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
  LUMARO_NO_EFFECT(remove_LostFocus, EventRegistrationToken)
  LUMARO_NO_EFFECT(remove_AcceleratorKeyPressed, EventRegistrationToken)
  LUMARO_NO_EFFECT(get_ParentWindow, HWND*)
  LUMARO_NO_EFFECT(put_ParentWindow, HWND)
  LUMARO_NO_EFFECT(get_DefaultBackgroundColor, COREWEBVIEW2_COLOR*)
#undef LUMARO_NO_EFFECT

 private:
  std::string subject_;
  ComPtr<WebView> web_view_;
  HWND view_ = nullptr;
  std::string size_;
  bool closed_ = false;
  double zoom_ = 1.0;
  Handlers<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerators_;
  static inline int open_ = 0;  // controllers not yet closed
};

class Environment final : public ComObject<ICoreWebView2Environment> {
 public:
  explicit Environment(std::string subject) : subject_(std::move(subject)) {}
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    // Numbered across the environments of the process, and an attempt that fails takes a number
    // too, so "view2" names one attempt throughout the log.
    static int views = 0;
    const std::string subject = "view" + std::to_string(++views);
    wchar_t name[64] = {};
    GetClassNameW(parent, name, 64);
    RECT client{};
    GetClientRect(parent, &client);
    record(subject + " CreateCoreWebView2Controller in " + narrow(name) + " " + std::to_string(client.right) + "x" +
           std::to_string(client.bottom) + " (" + subject_ + ")");
    const std::string failing = environment_variable("LUMARO_STANDIN_FAIL_VIEW");
    HRESULT error = S_OK;
    // "once" looks at the process-wide count, so a retry succeeds even in a new environment; the
    // other two values fail at each attempt.
    if (failing == "invalid-state" || failing == "always" || (failing == "once" && course.views_failed == 0)) {
      // The log shows these as 0x8007139F for the invalid state and 0x80004005 for E_FAIL.
      error = failing == "invalid-state" ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : E_FAIL;
      ++course.views_failed;
      char text[16];
      std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(error));
      record(subject + " CreateCoreWebView2Controller fails with " + text);
    }
    // Whether it fails was settled above; here the result is merely delivered, from the loop. The
    // caller always gets S_OK and has to look at the handler's error. The environment is captured
    // to keep it alive until then.
    later([this_environment = ComPtr<Environment>::share(this), subject, parent, error,
           done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler)] {
      if (FAILED(error)) {
        done->Invoke(error, nullptr);
        return;
      }
      // This pointer gives up its reference when the task ends. A host that wants the view has to
      // take a reference of its own during Invoke; otherwise the controller is destroyed and its
      // window with it.
      auto controller = ComPtr<Controller>::adopt(new Controller(subject, parent));
      done->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    *response = new Response(ComPtr<IStream>::share(content), status, narrow(reason), narrow(headers));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return *version = co_task_copy("131.0.2903.70"), S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                           EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }

 private:
  std::string subject_;
};

void view_clicked(HWND view) {
  // The pointer is zero until the constructor has stored it, and messages sent while the window is
  // being created arrive before that.
  if (auto* web_view = reinterpret_cast<WebView*>(GetWindowLongPtrW(view, GWLP_USERDATA))) web_view->clicked();
}

void view_double_clicked(HWND view) {
  if (auto* web_view = reinterpret_cast<WebView*>(GetWindowLongPtrW(view, GWLP_USERDATA))) web_view->double_clicked();
}

bool view_key(HWND view, UINT message, WPARAM key, LPARAM lparam) {
  auto* controller = static_cast<Controller*>(GetPropW(view, Controller::kControllerProperty));
  return controller && controller->key(message, static_cast<UINT>(key), lparam);
}

WebView::WebView(std::string subject)
    : subject_(std::move(subject)),
      settings_(ComPtr<Settings>::adopt(new Settings(subject_))) {}

// Plays a whole navigation in one call: start, redirect, content, completion. Handlers run inside
// it and may change the view, and a nested call, as the site's documents make, runs to its end
// before this one goes on. The events of one navigation share its id, which is how a host can
// match them.
void WebView::navigate(const std::string& address, bool own_page) {
  if (closed_) return;
  const UINT64 id = ++navigations_;
  const bool scripts = settings_->scripts();  // the setting holds from a navigation's start
  const auto starting = ComPtr<NavigationStartingArgs>::adopt(new NavigationStartingArgs(address, id));
  starting_.fire(static_cast<ICoreWebView2*>(this), starting.get());
  if (starting->cancelled()) {
    record(subject_ + " NavigationStarting " + address + " cancelled");
    // A cancelled navigation still completes, as a failure, so a host waiting for the end is not
    // left hanging. The return comes before source_ is set, so the view keeps its old address.
    const auto completed = ComPtr<NavigationCompletedArgs>::adopt(
        new NavigationCompletedArgs(id, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED));
    completed_.fire(static_cast<ICoreWebView2*>(this), completed.get());
    return;
  }
  record(subject_ + " NavigationStarting " + address);
  if (!own_page && !is_bundle(address)) {
    // The site's server answers each page with a redirect first, under the
    // same navigation id, as the runtime reports one.
    const auto redirect = ComPtr<NavigationStartingArgs>::adopt(new NavigationStartingArgs(address, id, TRUE));
    starting_.fire(static_cast<ICoreWebView2*>(this), redirect.get());
    record(subject_ + " NavigationStarting " + address + " redirected" + (redirect->cancelled() ? " cancelled" : ""));
    if (redirect->cancelled()) {
      const auto completed = ComPtr<NavigationCompletedArgs>::adopt(
          new NavigationCompletedArgs(id, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED));
      completed_.fire(static_cast<ICoreWebView2*>(this), completed.get());
      return;
    }
  }
  if (own_page) {  // the page keeps its address, as the program sees it
    const auto loading = ComPtr<ContentLoadingArgs>::adopt(new ContentLoadingArgs(id, FALSE));
    loading_.fire(static_cast<ICoreWebView2*>(this), loading.get());
    const auto completed = ComPtr<NavigationCompletedArgs>::adopt(new NavigationCompletedArgs(id, TRUE));
    completed_.fire(static_cast<ICoreWebView2*>(this), completed.get());
    return;
  }
  // Set after both chances to cancel and before the content events, so a handler that asks for the
  // source gets the new address. A failed load has set it too, which lets Reload try the same
  // address again.
  source_ = address;
  const std::string failure = environment_variable("LUMARO_STANDIN_LOAD_FAILURE");
  // The exchange stands last so that the splash's own load does not use up the failure. The error
  // page returns before loads_ is raised, so the site's next good load still counts as its first
  // document.
  if (!is_bundle(address) && !failure.empty() && !std::exchange(course.load_failed_once, true)) {
    // Just "certificate" is told apart; any other text in the variable gives the connection
    // failure.
    const auto status = failure == "certificate" ? COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID
                                                 : COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
    record(subject_ + " ContentLoading (the engine's error page)");
    const auto loading = ComPtr<ContentLoadingArgs>::adopt(new ContentLoadingArgs(id, TRUE));
    loading_.fire(static_cast<ICoreWebView2*>(this), loading.get());
    record(subject_ + " NavigationCompleted failed with " + std::to_string(status));
    const auto completed = ComPtr<NavigationCompletedArgs>::adopt(new NavigationCompletedArgs(id, FALSE, status));
    completed_.fire(static_cast<ICoreWebView2*>(this), completed.get());
    return;
  }
  if (is_bundle(address)) {
    const auto request = ComPtr<ResourceRequestedArgs>::adopt(new ResourceRequestedArgs(address));
    resources_.fire(static_cast<ICoreWebView2*>(this), request.get());
    // The cast relies on the answer having been made by this file's CreateWebResourceResponse; an
    // object of another class would be misread here.
    auto* response = static_cast<Response*>(request->response());
    record(subject_ + " WebResourceRequested " + address + " -> " + (response ? response->describe() : "no answer"));
  } else if (environment_variable("LUMARO_STANDIN_NEVER_COMPLETE") == "1") {
    // The host has seen the start but gets neither content nor completion, as with a server that
    // never answers. It has to end the wait itself.
    record(subject_ + " stays loading");
    return;
  }
  record(subject_ + " ContentLoading");
  const auto loading = ComPtr<ContentLoadingArgs>::adopt(new ContentLoadingArgs(id, FALSE));
  loading_.fire(static_cast<ICoreWebView2*>(this), loading.get());
  ++loads_;
  // With scripts off this navigates again from inside: while id 1 is still here, id 2 for the
  // "?noscript" address runs through its events, and only then does id 1 report its completion.
  if (!is_bundle(address) && loads_ == 1) try_what_a_site_may_not(scripts);
  // The link goes through navigate as well. If the host cancels it, loads_ stays 2 and the steps
  // below apply; if the host lets it through, loads_ becomes 3 and source_ the link, and those
  // steps are passed over.
  if (!is_bundle(address) && loads_ == 2) try_links();
  if (!is_bundle(address) && loads_ == 2 && !environment_variable("LUMARO_STANDIN_DOWNLOAD").empty()) {
    // Queued, so the page has reported its completion before the download begins.
    later([self = ComPtr<WebView>::share(this)] { self->download(); });
  }
  // The flag is spent when the wait begins, not when the process fails, so a reload in the
  // meantime does not set up a second failure.
  if (!is_bundle(address) && loads_ == 2 && environment_variable("LUMARO_STANDIN_FAIL") == "site" &&
      !std::exchange(course.failed_once, true)) {
    when_released("LUMARO_STANDIN_HOLD_FAIL", [self = ComPtr<WebView>::share(this)] {
      if (self->closed_) return;
      record(self->subject_ + " render process exits");
      self->fullscreen_ = FALSE;  // its document went with it; the runtime says nothing more
      const auto failed = ComPtr<ProcessFailedArgs>::adopt(
          new ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED));
      self->failures_.fire(static_cast<ICoreWebView2*>(self.get()), failed.get());
    });
  }
  // No flag in course guards this, so the second document of a later view hangs as well.
  if (!is_bundle(address) && loads_ == 2 && environment_variable("LUMARO_STANDIN_HANG") == "1") {
    later([self = ComPtr<WebView>::share(this)] { self->hang(); });
  }
  record(subject_ + " NavigationCompleted");
  const auto completed = ComPtr<NavigationCompletedArgs>::adopt(new NavigationCompletedArgs(id, TRUE));
  completed_.fire(static_cast<ICoreWebView2*>(this), completed.get());
  // The handlers run between this line and the one before it, so what the host does in answer to
  // the completion stands between the two in the log.
  record(subject_ + " NavigationCompleted handled");
  if (environment_variable("LUMARO_STANDIN_PAGE_CLOSE") == "1" && is_bundle(address)) {
    // Queued ahead of the splash's next step: if the host closes the view in answer,
    // after_splash_load finds it closed and no hand-off is sent.
    later([self = ComPtr<WebView>::share(this)] { self->page_closes(); });
  }
  if (is_bundle(address)) later([self = ComPtr<WebView>::share(this)] { self->after_splash_load(); });
}

void WebView::after_splash_load() {
  if (closed_) return;
  const std::string failure = environment_variable("LUMARO_STANDIN_FAIL");
  // The failure takes the place of the hand-off. When the host loads the splash again, in this
  // view or another, failed_once is already set and the hand-off goes ahead.
  if ((failure == "render" || failure == "browser") && !course.failed_once) {
    course.failed_once = true;
    const bool browser = failure == "browser";
    record(subject_ + (browser ? " browser process exits" : " render process exits"));
    const auto failed = ComPtr<ProcessFailedArgs>::adopt(new ProcessFailedArgs(
        browser ? COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
                : COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED));
    failures_.fire(static_cast<ICoreWebView2*>(this), failed.get());
    return;
  }
  // In the splash page's place: the hand-off, as its bridge would send it.
  when_released("LUMARO_STANDIN_HOLD_HANDOFF", [self = ComPtr<WebView>::share(this)] { self->hand_off(); });
}

void WebView::hand_off() {
  if (closed_) return;
  std::string site = environment_variable("LUMARO_STANDIN_SITE");
  if (site.empty()) site = "http://mirror.standin.example/tvz10/";
  // The body is itself JSON packed in a string, hence the doubled escapes: the host receives an
  // object whose body, once decoded, has to be parsed again. The address is inserted as it is, so
  // it must contain no quote or backslash.
  post("{\"lumaroCall\":1,\"body\":\"{\\\"cmd\\\":\\\"open_site\\\",\\\"args\\\":{\\\"url\\\":\\\"" + site +
       "\\\"}}\"}");
}

// The remote site's first document, still hidden, tries what it may not.
void WebView::try_what_a_site_may_not(bool scripts) {
  // The site asks for one of the program's bundled files. The handlers are offered the request
  // just as the splash's would be, and the log shows whether they answer it for a site's view.
  const auto embedded = ComPtr<ResourceRequestedArgs>::adopt(new ResourceRequestedArgs("lumaro://localhost/boot.js"));
  resources_.fire(static_cast<ICoreWebView2*>(this), embedded.get());
  auto* response = static_cast<Response*>(embedded->response());
  record(subject_ + " WebResourceRequested lumaro://localhost/boot.js -> " + (response ? response->describe() : "no answer"));
  post("{\"lumaroCall\":7,\"body\":\"{\\\"cmd\\\":\\\"open_site\\\",\\\"args\\\":{\\\"url\\\":\\\"http://forged.example/\\\"}}\"}");
  const auto window = ComPtr<NewWindowArgs>::adopt(new NewWindowArgs());
  new_windows_.fire(static_cast<ICoreWebView2*>(this), window.get());
  record(subject_ + " NewWindowRequested -> " + window->outcome());
  const auto permission = ComPtr<PermissionArgs>::adopt(new PermissionArgs());
  permissions_.fire(static_cast<ICoreWebView2*>(this), permission.get());
  record(subject_ + " PermissionRequested -> " + permission->outcome());
  // No decided callback is set on this one, so cancelling it does not bring a second download; the
  // retry is kept for those started by download().
  const auto download = ComPtr<DownloadArgs>::adopt(new DownloadArgs(subject_));
  downloads_.fire(static_cast<ICoreWebView2*>(this), download.get());
  record(subject_ + " DownloadStarting -> " + download->outcome());
  // Without its scripts the document opens its <noscript>, whose refresh
  // goes to the site's page for browsers without them.
  if (!scripts) navigate(source_ + "?noscript");
}

// The site's second document, with its scripts: links to schemes nothing
// here handles, and a frame of the player's own.
void WebView::try_links() {
  // A top-level link, so it takes an id and can be cancelled at its start. The two frame addresses
  // below put a scheme for another program next to an ordinary one, and the log shows which of
  // them the host allows.
  navigate("magnet:?xt=urn:btih:standin");
  frame_navigation("mailto:someone@example.com");
  frame_navigation("https://player.standin.example/embed");
}

// Runs `ready` once the file that the variable names exists (at once without
// one), polling from the loop: the program's loop keeps running meanwhile.
void when_released(const char* variable, std::function<void()> ready) {
  struct Wait {
    std::string file;
    std::function<void()> ready;
  };
  // One list serves the waits of the whole process, and a single timer polls it as long as it has
  // entries.
  static std::vector<Wait> waits;
  const std::string file = environment_variable(variable);
  if (file.empty() || GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // Even when nothing has to be awaited the task is queued, so callers can count on it never
    // running before they have returned.
    later(std::move(ready));
    return;
  }
  // A non-empty list means that the timer is already running; starting another would poll each
  // file twice.
  if (waits.empty()) {
    // A timer without a window is given its id by the system, which is why the callback uses the
    // id it receives to stop it. It is served by this thread's message loop, so files are noticed
    // at intervals of about 20 milliseconds and just while that loop runs.
    SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR timer, DWORD) {
      for (auto wait = waits.begin(); wait != waits.end();) {
        if (GetFileAttributesA(wait->file.c_str()) == INVALID_FILE_ATTRIBUTES) {
          ++wait;
          continue;
        }
        // Logs the file's name without its folder. If there is no separator, the search gives
        // npos, and npos + 1 wraps to 0, which takes the whole text.
        record("released by " + wait->file.substr(wait->file.find_last_of("\\/") + 1));
        // later() merely posts, so the task cannot add to the list while the loop is walking it;
        // calling it directly here could invalidate the iterator.
        later(std::move(wait->ready));
        wait = waits.erase(wait);
      }
      // Stopped once nothing is awaited; the next wait finds the list empty and starts a new
      // timer.
      if (waits.empty()) KillTimer(nullptr, timer);
    });
  }
  waits.push_back({file, std::move(ready)});
}

}  // namespace

// Reports the same version as Environment does, whatever folder is asked about. The text comes
// from co_task_copy, so one that the program fails to free shows up in the closing count.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  *version = co_task_copy("131.0.2903.70");
  return S_OK;
}

// The entry point for a host: it logs what the host asked for, reads the custom schemes from its
// options and delivers an Environment through the handler. The return value is S_OK in each case,
// and the handler is never called from inside this function.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  static int environments = 0;
  const std::string subject = "environment" + std::to_string(++environments);
  // Null folders are logged as empty quotes, the same as empty texts.
  std::string line = subject + " CreateCoreWebView2EnvironmentWithOptions browser folder \"" + narrow(browser_folder) +
                     "\" user data folder \"" + narrow(user_data_folder) + "\"";
  LPWSTR arguments = nullptr;
  if (options && SUCCEEDED(options->get_AdditionalBrowserArguments(&arguments))) {
    line += " arguments \"" + take_text(arguments) + "\"";
  }
  record(line);
  // Options that do not offer the newer interface give a null pointer here, and then no scheme
  // lines are logged.
  if (auto schemes = ComPtr<ICoreWebView2EnvironmentOptions>::share(options).as<ICoreWebView2EnvironmentOptions4>()) {
    // Preset to zero and null, so a call that fails leaves the loop with nothing to do and
    // CoTaskMemFree with a null pointer, which it accepts.
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    schemes->GetCustomSchemeRegistrations(&count, &registrations);
    for (UINT32 i = 0; i < count; ++i) {
      // Each element comes with a reference that now belongs to this code; adopting it releases it
      // at the end of the turn. The array that held the pointers is a separate block, freed after
      // the loop.
      const auto registration = ComPtr<ICoreWebView2CustomSchemeRegistration>::adopt(registrations[i]);
      LPWSTR name = nullptr;
      BOOL secure = FALSE, authority = FALSE;
      UINT32 origins = 0;
      LPWSTR* allowed = nullptr;
      registration->get_SchemeName(&name);
      registration->get_TreatAsSecure(&secure);
      registration->get_HasAuthorityComponent(&authority);
      registration->GetAllowedOrigins(&origins, &allowed);
      // Builds one line per scheme, in which flags that are not set leave no trace: "environment1
      // scheme abc secure with host origins" and then the allowed origins, if there are some.
      std::string scheme = subject + " scheme " + take_text(name) + (secure ? " secure" : "") +
                           (authority ? " with host" : "") + " origins";
      for (UINT32 o = 0; o < origins; ++o) scheme += " " + take_text(allowed[o]);
      // Frees the array alone; its texts went through take_text one by one above.
      CoTaskMemFree(allowed);
      record(scheme);
    }
    CoTaskMemFree(registrations);
  }
  // The environment is created when the wait ends, so until then the host has none and can create
  // no view. It has to take its own reference during Invoke, as this one ends with the task.
  when_released("LUMARO_STANDIN_HOLD", [subject, done = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler)] {
    const auto environment = ComPtr<Environment>::adopt(new Environment(subject));
    done->Invoke(S_OK, environment.get());
  });
  return S_OK;
}
