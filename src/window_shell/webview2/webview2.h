/*
 * Lets C++ code call the WebView2 runtime's COM objects, and be called by it, with no SDK header:
 * the types here only describe table layouts and hold no code or state. The function type at the
 * end takes options and a handler, which receives the environment; the environment makes a
 * controller through a second handler, and the controller gives the web view. Settings, filters
 * and event handlers are then set on the web view. Events come back through one-method handlers
 * whose args objects carry the answer, some of them with a deferral so that it can be given later.
 */
#pragma once
// The WebView2 interfaces this backend uses, declared here because no SDK
// package can be had where it is built. Identifiers, method order,
// signatures and enumeration values are Microsoft's published ones (the
// WebView2 SDK's interface definition, release 1.0.2045.28); an interface is
// declared whole when the backend calls into it or derives from it, and the
// interfaces it only passes on are named, not declared. Every method keeps
// its place in the table even where the backend never calls it:
// tests/windows/webview2_declarations_test.cpp checks them a second time,
// from Microsoft's reference pages (each method's type, each enumerator,
// the structures' layout, each identifier and each place).
#include <objbase.h>
#include <eventtoken.h>
#include <unknwn.h>
#include <windows.h>

namespace lumaro::window_shell::webview2 {

// --- Enumerations and structures --------------------------------------------

enum COREWEBVIEW2_PROCESS_FAILED_KIND : int {
  // The browser process serves the whole web view, so after this one the view is unusable and a
  // new controller must be made. Reloading is not enough.
  COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
  // Here the web view object itself survives and only its page is lost, so Reload can bring the
  // page back.
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
  // The process is still alive, so the page may recover by itself. This is a report of a hang, not
  // of an exit.
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
  // Only frames drawn by that process are lost; the main page goes on running.
  COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED = 4,
  COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED = 5,
  COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED = 6,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED = 7,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED = 8,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED = 9,
};

// An enum with a fixed underlying type may be empty and still hold any int, so an unlisted value
// passes through unchanged and keeps the size the runtime expects.
enum COREWEBVIEW2_PERMISSION_KIND : int {};  // only passed on

enum COREWEBVIEW2_PERMISSION_STATE : int {
  // Leaves the decision to the browser, which may ask the user. A handler that wants no prompt has
  // to set one of the other two.
  COREWEBVIEW2_PERMISSION_STATE_DEFAULT = 0,
  COREWEBVIEW2_PERMISSION_STATE_ALLOW = 1,
  COREWEBVIEW2_PERMISSION_STATE_DENY = 2,
};

// The values the backend tells apart: the certificate errors, and a
// navigation cancelled (by the shell, or by a newer one).
enum COREWEBVIEW2_WEB_ERROR_STATUS : int {
  // The list has gaps (6 to 11, and 13), but the runtime may still report those numbers. The fixed
  // int type makes them valid values, so a switch over this enum needs a default branch.
  COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN = 0,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT = 1,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED = 2,
  COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS = 3,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED = 4,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID = 5,
  // The explicit number matters: counted on from the line above, this would be 6 instead of 12,
  // and comparisons would match a different error.
  COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT = 12,
  COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED = 14,
};

// Used both when a filter is registered and when a request reports its kind. A request may
// therefore carry a number that is not listed here.
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
};

enum COREWEBVIEW2_MOVE_FOCUS_REASON : int {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  // Next and previous are for tabbing into the page from the host's own controls: next lands on
  // the first focusable element, previous on the last. Programmatic leaves the choice to the
  // page's own focus state.
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// The four kinds mirror WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN and WM_SYSKEYUP, in that order.
enum COREWEBVIEW2_KEY_EVENT_KIND : int {
  COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN = 0,
  COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP = 1,
  // Keys pressed with Alt held come as system keys, so Alt+F4 arrives here and not as KEY_DOWN.
  // Code that looks for Alt shortcuts must test this kind too.
  COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN = 2,
  COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP = 3,
};

enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT : int {};   // only passed on
enum COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND : int {};      // only passed on

// Four bytes with alpha first, unlike a COLORREF, which starts with red. Opaque red is {255, 255,
// 0, 0}. The struct is passed by value, so the order of the fields is part of the call.
struct COREWEBVIEW2_COLOR {
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
};

// What a key message's LPARAM tells.
struct COREWEBVIEW2_PHYSICAL_KEY_STATUS {
  // The fields unpack the bits of LPARAM: 0 to 15 are the repeat count, 16 to 23 the scan code, 24
  // the extended flag, 29 Alt, 30 the previous state and 31 the release. For 0x001C0001 that gives
  // RepeatCount 1, ScanCode 0x1C and FALSE for the four flags. Six 4-byte fields make 24 bytes.
  UINT32 RepeatCount;
  UINT32 ScanCode;
  BOOL IsExtendedKey;
  BOOL IsMenuKeyDown;
  BOOL WasKeyDown;
  BOOL IsKeyReleased;
};

// --- Interfaces only passed on ------------------------------------------------

struct ICoreWebView2CapturePreviewCompletedHandler;
// A pointer to an incomplete type has a known size, which is all a method signature needs. To call
// a method on one of these, or to implement one, its full table must be declared first.
struct ICoreWebView2CookieManager;
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2DOMContentLoadedEventHandler;
struct ICoreWebView2DownloadOperation;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2FrameCreatedEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2HttpResponseHeaders;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2TrySuspendCompletedHandler;
struct ICoreWebView2WebResourceResponseReceivedEventHandler;
struct ICoreWebView2WindowCloseRequestedEventHandler;
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2ZoomFactorChangedEventHandler;

// --- Interfaces declared in full -------------------------------------------------

struct ICoreWebView2;
// Declared ahead because the interfaces refer to one another: the new-window args, for example,
// take an ICoreWebView2 pointer well before that interface is defined.
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2CustomSchemeRegistration;

// LUMARO_METHOD(Complete)() = 0 becomes virtual HRESULT STDMETHODCALLTYPE Complete() = 0. The
// calling convention matters in 32-bit builds, where the called function removes the arguments:
// without it the stack would be wrong after a call.
#define LUMARO_METHOD(name) virtual HRESULT STDMETHODCALLTYPE name

// Obtained from an args object's GetDeferral to postpone the answer past the end of Invoke.
// Complete must be called on every path, errors included, or the runtime goes on waiting for that
// request.
struct ICoreWebView2Deferral : IUnknown {
  // A static member takes no room in the object and no place in the table, so the layout stays
  // that of the COM interface. It gives QueryInterface its identifier without __uuidof. A virtual
  // destructor must not be added here or in the other interfaces, since it would take table places
  // of its own.
  static constexpr IID iid{0xc10e7f7b, 0xb585, 0x46f0, {0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0}};
  // IUnknown fills places 0 to 2, so the first method declared in an interface derived directly
  // from it is place 3, at byte 24 of a 64-bit table or byte 12 of a 32-bit one.
  LUMARO_METHOD(Complete)() = 0;
};

// Nine get and put pairs fill places 3 to 20. BOOL is a 4-byte int, so a getter must be given a
// BOOL variable: the address of a C++ bool would have three bytes beyond it overwritten. Changes
// generally take effect at the next navigation, so set these before the first one.
struct ICoreWebView2Settings : IUnknown {
  static constexpr IID iid{0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
  LUMARO_METHOD(get_IsScriptEnabled)(BOOL* value) = 0;
  LUMARO_METHOD(put_IsScriptEnabled)(BOOL value) = 0;
  LUMARO_METHOD(get_IsWebMessageEnabled)(BOOL* value) = 0;
  // Web messages need this on in both directions: when it is off, the page's messages raise no
  // event and the PostWebMessage calls fail.
  LUMARO_METHOD(put_IsWebMessageEnabled)(BOOL value) = 0;
  LUMARO_METHOD(get_AreDefaultScriptDialogsEnabled)(BOOL* value) = 0;
  // When off, the browser shows no alert, confirm or prompt box of its own, and the
  // ScriptDialogOpening event is raised for them instead.
  LUMARO_METHOD(put_AreDefaultScriptDialogsEnabled)(BOOL value) = 0;
  LUMARO_METHOD(get_IsStatusBarEnabled)(BOOL* value) = 0;
  LUMARO_METHOD(put_IsStatusBarEnabled)(BOOL value) = 0;
  LUMARO_METHOD(get_AreDevToolsEnabled)(BOOL* value) = 0;
  LUMARO_METHOD(put_AreDevToolsEnabled)(BOOL value) = 0;
  LUMARO_METHOD(get_AreDefaultContextMenusEnabled)(BOOL* value) = 0;
  LUMARO_METHOD(put_AreDefaultContextMenusEnabled)(BOOL value) = 0;
  LUMARO_METHOD(get_AreHostObjectsAllowed)(BOOL* value) = 0;
  LUMARO_METHOD(put_AreHostObjectsAllowed)(BOOL value) = 0;
  LUMARO_METHOD(get_IsZoomControlEnabled)(BOOL* value) = 0;
  LUMARO_METHOD(put_IsZoomControlEnabled)(BOOL value) = 0;
  LUMARO_METHOD(get_IsBuiltInErrorPageEnabled)(BOOL* value) = 0;
  // When off, a failed navigation leaves a blank page in place of the browser's own error text, so
  // the host has to tell the user.
  LUMARO_METHOD(put_IsBuiltInErrorPageEnabled)(BOOL value) = 0;
};

struct ICoreWebView2WebResourceRequest : IUnknown {
  static constexpr IID iid{0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
  // Strings returned through an LPWSTR pointer, here and in the other getters the runtime
  // implements, belong to the caller, who frees them with CoTaskMemFree. Interface pointers
  // returned the same way carry a reference that the caller must release.
  LUMARO_METHOD(get_Uri)(LPWSTR* uri) = 0;
  LUMARO_METHOD(put_Uri)(LPCWSTR uri) = 0;
  LUMARO_METHOD(get_Method)(LPWSTR* method) = 0;
  LUMARO_METHOD(put_Method)(LPCWSTR method) = 0;
  // Gives a null stream for a request without a body, such as a plain GET, even when the call
  // succeeds. Check the pointer as well as the HRESULT.
  LUMARO_METHOD(get_Content)(IStream** content) = 0;
  LUMARO_METHOD(put_Content)(IStream* content) = 0;
  LUMARO_METHOD(get_Headers)(ICoreWebView2HttpRequestHeaders** headers) = 0;
};

// Made by the environment's CreateWebResourceResponse and handed over with put_Response. The body
// is a stream that the runtime may read after the handler has returned, so it must not depend on
// memory local to the handler.
struct ICoreWebView2WebResourceResponse : IUnknown {
  static constexpr IID iid{0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
  LUMARO_METHOD(get_Content)(IStream** content) = 0;
  LUMARO_METHOD(put_Content)(IStream* content) = 0;
  LUMARO_METHOD(get_Headers)(ICoreWebView2HttpResponseHeaders** headers) = 0;
  LUMARO_METHOD(get_StatusCode)(int* status_code) = 0;
  LUMARO_METHOD(put_StatusCode)(int status_code) = 0;
  LUMARO_METHOD(get_ReasonPhrase)(LPWSTR* reason_phrase) = 0;
  LUMARO_METHOD(put_ReasonPhrase)(LPCWSTR reason_phrase) = 0;
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  static constexpr IID iid{0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
  LUMARO_METHOD(get_Request)(ICoreWebView2WebResourceRequest** request) = 0;
  LUMARO_METHOD(get_Response)(ICoreWebView2WebResourceResponse** response) = 0;
  // If no response is set by the time the handler returns, or by the time the deferral completes,
  // the request goes on as usual to the network.
  LUMARO_METHOD(put_Response)(ICoreWebView2WebResourceResponse* response) = 0;
  // Take the deferral before Invoke returns and keep a reference to the args with it: put_Response
  // is called on the args first, Complete on the deferral after.
  LUMARO_METHOD(GetDeferral)(ICoreWebView2Deferral** deferral) = 0;
  LUMARO_METHOD(get_ResourceContext)(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) = 0;
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  static constexpr IID iid{0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
  // The address of the document that posted the message. A handler that accepts commands should
  // compare it with the origin it expects, because the page may have navigated elsewhere.
  LUMARO_METHOD(get_Source)(LPWSTR* source) = 0;
  LUMARO_METHOD(get_WebMessageAsJson)(LPWSTR* json) = 0;
  // Fails when the page posted something other than a string, so the HRESULT must be checked
  // before the text is used. The JSON getter accepts both: a posted hi comes back from it with its
  // quotes, as "hi", and from here without them.
  LUMARO_METHOD(TryGetWebMessageAsString)(LPWSTR* text) = 0;
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  static constexpr IID iid{0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
  LUMARO_METHOD(get_Uri)(LPWSTR* uri) = 0;
  LUMARO_METHOD(get_IsUserInitiated)(BOOL* value) = 0;
  // A server redirect raises the starting event again for the same navigation, with this TRUE and
  // the same id. Code that counts or tracks navigations must not treat it as a new one.
  LUMARO_METHOD(get_IsRedirected)(BOOL* value) = 0;
  LUMARO_METHOD(get_RequestHeaders)(ICoreWebView2HttpRequestHeaders** headers) = 0;
  LUMARO_METHOD(get_Cancel)(BOOL* cancel) = 0;
  // There is no deferral on these args, so the decision to cancel has to be made before Invoke
  // returns. A cancelled navigation still completes, without success and with OPERATION_CANCELED.
  LUMARO_METHOD(put_Cancel)(BOOL cancel) = 0;
  // The same id appears in the starting, content-loading and completed args of one navigation.
  // Comparing it lets a handler ignore the late completion of a navigation that a newer one has
  // replaced.
  LUMARO_METHOD(get_NavigationId)(UINT64* id) = 0;
};

// Raised between the starting and the completed event, once the new document begins to load and
// before its own scripts run.
struct ICoreWebView2ContentLoadingEventArgs : IUnknown {
  static constexpr IID iid{0x0c8a1275, 0x9b6b, 0x4901, {0x87, 0xad, 0x70, 0xdf, 0x25, 0xba, 0xfa, 0x6e}};
  LUMARO_METHOD(get_IsErrorPage)(BOOL* value) = 0;
  LUMARO_METHOD(get_NavigationId)(UINT64* id) = 0;
};

struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
  static constexpr IID iid{0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}};
  LUMARO_METHOD(get_IsSuccess)(BOOL* value) = 0;
  // Meaningful when get_IsSuccess gives FALSE. The certificate failures are the values 1 to 5, so
  // a range test can separate them from a cancelled navigation, which is 14.
  LUMARO_METHOD(get_WebErrorStatus)(COREWEBVIEW2_WEB_ERROR_STATUS* status) = 0;
  LUMARO_METHOD(get_NavigationId)(UINT64* id) = 0;
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  static constexpr IID iid{0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
  LUMARO_METHOD(get_ProcessFailedKind)(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  static constexpr IID iid{0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
  LUMARO_METHOD(get_Uri)(LPWSTR* uri) = 0;
  // In this interface put comes before get, for NewWindow and for Handled alike, the reverse of
  // the other args. Tidying the order would send each call to its opposite: put_NewWindow is place
  // 4 and get_NewWindow is place 5.
  LUMARO_METHOD(put_NewWindow)(ICoreWebView2* new_window) = 0;
  LUMARO_METHOD(get_NewWindow)(ICoreWebView2** new_window) = 0;
  // With TRUE and no new window set, no window opens. If neither is set, WebView2 opens a popup
  // window of its own.
  LUMARO_METHOD(put_Handled)(BOOL handled) = 0;
  LUMARO_METHOD(get_Handled)(BOOL* handled) = 0;
  LUMARO_METHOD(get_IsUserInitiated)(BOOL* value) = 0;
  LUMARO_METHOD(GetDeferral)(ICoreWebView2Deferral** deferral) = 0;
  LUMARO_METHOD(get_WindowFeatures)(ICoreWebView2WindowFeatures** features) = 0;
};

struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
  static constexpr IID iid{0x973ae2ef, 0xff18, 0x4894, {0x8f, 0xb2, 0x3c, 0x75, 0x8f, 0x04, 0x68, 0x10}};
  LUMARO_METHOD(get_Uri)(LPWSTR* uri) = 0;
  LUMARO_METHOD(get_PermissionKind)(COREWEBVIEW2_PERMISSION_KIND* kind) = 0;
  LUMARO_METHOD(get_IsUserInitiated)(BOOL* value) = 0;
  LUMARO_METHOD(get_State)(COREWEBVIEW2_PERMISSION_STATE* state) = 0;
  // The state starts as DEFAULT. Set ALLOW or DENY before Invoke returns, or take a deferral first
  // and complete it after setting the state.
  LUMARO_METHOD(put_State)(COREWEBVIEW2_PERMISSION_STATE state) = 0;
  LUMARO_METHOD(GetDeferral)(ICoreWebView2Deferral** deferral) = 0;
};

struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
  static constexpr IID iid{0xe99bbe21, 0x43e9, 0x4544, {0xa7, 0x32, 0x28, 0x27, 0x64, 0xea, 0xfa, 0x60}};
  LUMARO_METHOD(get_DownloadOperation)(ICoreWebView2DownloadOperation** operation) = 0;
  LUMARO_METHOD(get_Cancel)(BOOL* cancel) = 0;
  // Cancel stops the download itself, while Handled only hides the browser's download display. A
  // download marked handled but not cancelled still writes its file.
  LUMARO_METHOD(put_Cancel)(BOOL cancel) = 0;
  LUMARO_METHOD(get_ResultFilePath)(LPWSTR* path) = 0;
  LUMARO_METHOD(put_ResultFilePath)(LPCWSTR path) = 0;
  LUMARO_METHOD(get_Handled)(BOOL* handled) = 0;
  LUMARO_METHOD(put_Handled)(BOOL handled) = 0;
  LUMARO_METHOD(GetDeferral)(ICoreWebView2Deferral** deferral) = 0;
};

struct ICoreWebView2AcceleratorKeyPressedEventArgs : IUnknown {
  static constexpr IID iid{0x9f760f8a, 0xfb79, 0x42be, {0x99, 0x90, 0x7b, 0x56, 0x90, 0x0f, 0xa9, 0xc7}};
  LUMARO_METHOD(get_KeyEventKind)(COREWEBVIEW2_KEY_EVENT_KIND* kind) = 0;
  LUMARO_METHOD(get_VirtualKey)(UINT* key) = 0;
  // The raw LPARAM of the key message. The next method gives the same information already split
  // into fields.
  LUMARO_METHOD(get_KeyEventLParam)(INT* lparam) = 0;
  LUMARO_METHOD(get_PhysicalKeyStatus)(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) = 0;
  LUMARO_METHOD(get_Handled)(BOOL* handled) = 0;
  // TRUE keeps the key from the page and from the browser's own shortcuts. No deferral is offered,
  // so this must be set before Invoke returns, and the handler should be quick because the browser
  // waits for it.
  LUMARO_METHOD(put_Handled)(BOOL handled) = 0;
};

// Completion and event handlers: the caller implements them; each has one
// method, Invoke.
#define LUMARO_HANDLER(name, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7, ...)              \
  struct name : IUnknown {                                                                 \
    static constexpr IID iid{d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};                \
    LUMARO_METHOD(Invoke)(__VA_ARGS__) = 0;                                                \
  }

// The identifier is passed as eleven loose numbers because commas inside braces would split a
// macro argument. What follows them is Invoke's parameter list, whose own comma is why the macro
// takes variable arguments. On failure error holds the reason and created is null; on success the
// handler must AddRef created to keep it after Invoke.
LUMARO_HANDLER(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 0x4e8a3389, 0xc9d8, 0x4bd2,
               0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d, HRESULT error, ICoreWebView2Environment* created);
// The window that asked may have been destroyed before this is called, so an implementation needs
// its own way to know whether its owner still exists.
LUMARO_HANDLER(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 0x6c4819f3, 0xc9b7, 0x4260,
               0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c, HRESULT error, ICoreWebView2Controller* created);
// The id is what RemoveScriptToExecuteOnDocumentCreated takes. The string is lent for the call
// only, so copy it to keep it.
LUMARO_HANDLER(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, 0xb99369f3, 0x9b11,
               0x47b5, 0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17, HRESULT error, LPCWSTR id);
// The result is JSON text, not the bare value: a script ending in the string hi gives "hi" with
// quotes, and one that ends in undefined gives null as text.
LUMARO_HANDLER(ICoreWebView2ExecuteScriptCompletedHandler, 0x49511172, 0xcc67, 0x4bca, 0x99, 0x23, 0x13,
               0x71, 0x12, 0xf4, 0xc4, 0xcc, HRESULT error, LPCWSTR result_as_json);
LUMARO_HANDLER(ICoreWebView2CallDevToolsProtocolMethodCompletedHandler, 0x5c4889f0, 0x5ef6, 0x4c5a, 0x95,
               0x2c, 0xd8, 0xf1, 0xb9, 0x2d, 0x05, 0x74, HRESULT error, LPCWSTR result_as_json);
// Event handlers are held by the web view through a reference count. A handler that in turn holds
// a counted reference to the web view or controller forms a cycle that lasts until it is removed
// or the controller is closed.
LUMARO_HANDLER(ICoreWebView2WebResourceRequestedEventHandler, 0xab00b74c, 0x15f1, 0x4646, 0x80, 0xe8, 0xe7,
               0x63, 0x41, 0xd2, 0x5d, 0x71, ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args);
LUMARO_HANDLER(ICoreWebView2WebMessageReceivedEventHandler, 0x57213f19, 0x00e6, 0x49fa, 0x8e, 0x07, 0x89,
               0x8e, 0xa0, 0x1e, 0xcb, 0xd2, ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args);
LUMARO_HANDLER(ICoreWebView2NavigationStartingEventHandler, 0x9adbe429, 0xf36d, 0x432b, 0x9d, 0xdc, 0xf8,
               0x88, 0x1f, 0xbd, 0x76, 0xe3, ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args);
LUMARO_HANDLER(ICoreWebView2ContentLoadingEventHandler, 0x364471e7, 0xf2be, 0x4910, 0xbd, 0xba, 0xd7, 0x20,
               0x77, 0xd5, 0x1c, 0x4b, ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args);
LUMARO_HANDLER(ICoreWebView2NavigationCompletedEventHandler, 0xd33a35bf, 0x1c49, 0x4f98, 0x93, 0xab, 0x00,
               0x6e, 0x05, 0x33, 0xfe, 0x1c, ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args);
LUMARO_HANDLER(ICoreWebView2ProcessFailedEventHandler, 0x79e0aea4, 0x990b, 0x42d9, 0xaa, 0x1d, 0x0f, 0xcc,
               0x2e, 0x5b, 0xc7, 0xf1, ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args);
LUMARO_HANDLER(ICoreWebView2NewWindowRequestedEventHandler, 0xd4c185fe, 0xc81c, 0x4989, 0x97, 0xaf, 0x2d,
               0x3f, 0xa7, 0xab, 0x56, 0x51, ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args);
LUMARO_HANDLER(ICoreWebView2PermissionRequestedEventHandler, 0x15e1c6a3, 0xc72a, 0x4df3, 0x91, 0xd7, 0xd0,
               0x97, 0xfb, 0xec, 0x6b, 0xfd, ICoreWebView2* sender, ICoreWebView2PermissionRequestedEventArgs* args);
LUMARO_HANDLER(ICoreWebView2DownloadStartingEventHandler, 0xefedc989, 0xc396, 0x41ca, 0x83, 0xf7, 0x07,
               0xf8, 0x45, 0xa5, 0x57, 0x24, ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args);

// This event has no args interface of its own, so args tells nothing. Read the new state from the
// sender with get_ContainsFullScreenElement.
LUMARO_HANDLER(ICoreWebView2ContainsFullScreenElementChangedEventHandler, 0xe45d98b1, 0xafef, 0x45be, 0x8b,
               0xaf, 0x6c, 0x77, 0x28, 0x86, 0x7f, 0x73, ICoreWebView2* sender, IUnknown* args);
// Raised when the page's script calls window.close(). The host window is not closed by it; that is
// left to the handler.
LUMARO_HANDLER(ICoreWebView2WindowCloseRequestedEventHandler, 0x5c19e9e0, 0x092f, 0x486b, 0xaf, 0xfa, 0xca,
               0x82, 0x31, 0x91, 0x30, 0x39, ICoreWebView2* sender, IUnknown* args);
// The sender is the controller and not the web view, because focus and key input belong to the
// hosting side. Register it with the controller's add_AcceleratorKeyPressed.
LUMARO_HANDLER(ICoreWebView2AcceleratorKeyPressedEventHandler, 0xb29c7e28, 0xfa79, 0x41a8, 0x8e, 0x44, 0x65,
               0x81, 0x1c, 0x76, 0xdc, 0xb2, ICoreWebView2Controller* sender,
               ICoreWebView2AcceleratorKeyPressedEventArgs* args);

#undef LUMARO_HANDLER

// Its 58 methods fill places 3 to 60. The interfaces derived from it continue that table, so a
// method added, dropped or moved here would shift every call after it, with no error from the
// compiler.
struct ICoreWebView2 : IUnknown {
  static constexpr IID iid{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
  LUMARO_METHOD(get_Settings)(ICoreWebView2Settings** settings) = 0;
  LUMARO_METHOD(get_Source)(LPWSTR* uri) = 0;
  LUMARO_METHOD(Navigate)(LPCWSTR uri) = 0;
  LUMARO_METHOD(NavigateToString)(LPCWSTR html) = 0;
  // The token written here is the only key that removes the handler again, and it is passed back
  // by value. Keep one per registration.
  LUMARO_METHOD(add_NavigationStarting)(ICoreWebView2NavigationStartingEventHandler* handler,
                                        EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_NavigationStarting)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(add_ContentLoading)(ICoreWebView2ContentLoadingEventHandler* handler,
                                    EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_ContentLoading)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(add_SourceChanged)(ICoreWebView2SourceChangedEventHandler* handler,
                                   EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_SourceChanged)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(add_HistoryChanged)(ICoreWebView2HistoryChangedEventHandler* handler,
                                    EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_HistoryChanged)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(add_NavigationCompleted)(ICoreWebView2NavigationCompletedEventHandler* handler,
                                         EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_NavigationCompleted)(EventRegistrationToken token) = 0;
  // Shares its handler type with the top-level event, and the args do not say which of the two was
  // raised. Use separate handler objects if frames must be treated differently.
  LUMARO_METHOD(add_FrameNavigationStarting)(ICoreWebView2NavigationStartingEventHandler* handler,
                                             EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_FrameNavigationStarting)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(add_FrameNavigationCompleted)(ICoreWebView2NavigationCompletedEventHandler* handler,
                                              EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_FrameNavigationCompleted)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(add_ScriptDialogOpening)(ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                                         EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_ScriptDialogOpening)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(add_PermissionRequested)(ICoreWebView2PermissionRequestedEventHandler* handler,
                                         EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_PermissionRequested)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(add_ProcessFailed)(ICoreWebView2ProcessFailedEventHandler* handler,
                                   EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_ProcessFailed)(EventRegistrationToken token) = 0;
  // The script runs in later documents, child frames included, before the page's own scripts, and
  // not in the document already loaded. Registration is asynchronous: to be sure of it in the
  // first page, navigate only after the completion handler has been called.
  LUMARO_METHOD(AddScriptToExecuteOnDocumentCreated)(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  LUMARO_METHOD(RemoveScriptToExecuteOnDocumentCreated)(LPCWSTR id) = 0;
  // Runs once in the current top-level document and is gone after the next navigation, unlike the
  // script registered above. The handler may be null when the result is not wanted.
  LUMARO_METHOD(ExecuteScript)(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  LUMARO_METHOD(CapturePreview)(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT format, IStream* image,
                                ICoreWebView2CapturePreviewCompletedHandler* handler) = 0;
  LUMARO_METHOD(Reload)() = 0;
  // The page receives the parsed value in the event's data, so {"a":1} arrives as an object. The
  // string variant delivers the same text unparsed.
  LUMARO_METHOD(PostWebMessageAsJson)(LPCWSTR json) = 0;
  LUMARO_METHOD(PostWebMessageAsString)(LPCWSTR text) = 0;
  LUMARO_METHOD(add_WebMessageReceived)(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                        EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_WebMessageReceived)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(CallDevToolsProtocolMethod)(LPCWSTR method, LPCWSTR parameters_as_json,
                                            ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) = 0;
  LUMARO_METHOD(get_BrowserProcessId)(UINT32* value) = 0;
  LUMARO_METHOD(get_CanGoBack)(BOOL* value) = 0;
  LUMARO_METHOD(get_CanGoForward)(BOOL* value) = 0;
  LUMARO_METHOD(GoBack)() = 0;
  LUMARO_METHOD(GoForward)() = 0;
  LUMARO_METHOD(GetDevToolsProtocolEventReceiver)(LPCWSTR event,
                                                  ICoreWebView2DevToolsProtocolEventReceiver** receiver) = 0;
  LUMARO_METHOD(Stop)() = 0;
  LUMARO_METHOD(add_NewWindowRequested)(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                        EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_NewWindowRequested)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(add_DocumentTitleChanged)(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                                          EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_DocumentTitleChanged)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(get_DocumentTitle)(LPWSTR* title) = 0;
  // The VARIANT carries the object to expose, normally as an IDispatch. It works only while the
  // AreHostObjectsAllowed setting is on.
  LUMARO_METHOD(AddHostObjectToScript)(LPCWSTR name, VARIANT* object) = 0;
  LUMARO_METHOD(RemoveHostObjectFromScript)(LPCWSTR name) = 0;
  LUMARO_METHOD(OpenDevToolsWindow)() = 0;
  LUMARO_METHOD(add_ContainsFullScreenElementChanged)(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_ContainsFullScreenElementChanged)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(get_ContainsFullScreenElement)(BOOL* value) = 0;
  // Registering the handler is not enough: nothing is raised until AddWebResourceRequestedFilter
  // has named matching addresses.
  LUMARO_METHOD(add_WebResourceRequested)(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                          EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_WebResourceRequested)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(AddWebResourceRequestedFilter)(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) = 0;
  LUMARO_METHOD(RemoveWebResourceRequestedFilter)(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) = 0;
  LUMARO_METHOD(add_WindowCloseRequested)(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                          EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_WindowCloseRequested)(EventRegistrationToken token) = 0;
};

// Reached by QueryInterface on the web view, which fails on a runtime too old to know it, so check
// the result. Its own methods begin at place 61, straight after the base interface's last.
struct ICoreWebView2_2 : ICoreWebView2 {
  static constexpr IID iid{0x9e8f0cf8, 0xe670, 0x4b5e, {0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c}};
  LUMARO_METHOD(add_WebResourceResponseReceived)(ICoreWebView2WebResourceResponseReceivedEventHandler* handler,
                                                 EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_WebResourceResponseReceived)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(NavigateWithWebResourceRequest)(ICoreWebView2WebResourceRequest* request) = 0;
  LUMARO_METHOD(add_DOMContentLoaded)(ICoreWebView2DOMContentLoadedEventHandler* handler,
                                      EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_DOMContentLoaded)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(get_CookieManager)(ICoreWebView2CookieManager** manager) = 0;
  LUMARO_METHOD(get_Environment)(ICoreWebView2Environment** environment) = 0;
};

// Continues at place 68, after the seven methods of the interface above.
struct ICoreWebView2_3 : ICoreWebView2_2 {
  static constexpr IID iid{0xa0d6df20, 0x3b92, 0x416d, {0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57}};
  LUMARO_METHOD(TrySuspend)(ICoreWebView2TrySuspendCompletedHandler* handler) = 0;
  LUMARO_METHOD(Resume)() = 0;
  LUMARO_METHOD(get_IsSuspended)(BOOL* value) = 0;
  LUMARO_METHOD(SetVirtualHostNameToFolderMapping)(LPCWSTR host, LPCWSTR folder,
                                                   COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND access) = 0;
  LUMARO_METHOD(ClearVirtualHostNameToFolderMapping)(LPCWSTR host) = 0;
};

// Continues at place 73, which puts add_DownloadStarting at 75. That event is the reason to ask
// for this interface: the older ones do not offer it.
struct ICoreWebView2_4 : ICoreWebView2_3 {
  static constexpr IID iid{0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
  LUMARO_METHOD(add_FrameCreated)(ICoreWebView2FrameCreatedEventHandler* handler, EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_FrameCreated)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(add_DownloadStarting)(ICoreWebView2DownloadStartingEventHandler* handler,
                                      EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_DownloadStarting)(EventRegistrationToken token) = 0;
};

// The hosting side of a web view: position, visibility, focus and lifetime, while the content is
// handled by ICoreWebView2. Keep a reference to it as long as the view is in use.
struct ICoreWebView2Controller : IUnknown {
  static constexpr IID iid{0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
  LUMARO_METHOD(get_IsVisible)(BOOL* visible) = 0;
  LUMARO_METHOD(put_IsVisible)(BOOL visible) = 0;
  LUMARO_METHOD(get_Bounds)(RECT* bounds) = 0;
  // The rectangle is in the parent window's client coordinates, with right and bottom outside the
  // area: {0, 0, 800, 600} fills a client area of 800 by 600. The view does not follow its
  // parent's size, so set this again after each resize.
  LUMARO_METHOD(put_Bounds)(RECT bounds) = 0;
  LUMARO_METHOD(get_ZoomFactor)(double* zoom) = 0;
  LUMARO_METHOD(put_ZoomFactor)(double zoom) = 0;
  LUMARO_METHOD(add_ZoomFactorChanged)(ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                       EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_ZoomFactorChanged)(EventRegistrationToken token) = 0;
  // Changes both in one step, so the page is not laid out once for the new size and again for the
  // new zoom.
  LUMARO_METHOD(SetBoundsAndZoomFactor)(RECT bounds, double zoom) = 0;
  LUMARO_METHOD(MoveFocus)(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
  LUMARO_METHOD(add_MoveFocusRequested)(ICoreWebView2MoveFocusRequestedEventHandler* handler,
                                        EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_MoveFocusRequested)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(add_GotFocus)(ICoreWebView2FocusChangedEventHandler* handler, EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_GotFocus)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(add_LostFocus)(ICoreWebView2FocusChangedEventHandler* handler, EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_LostFocus)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(add_AcceleratorKeyPressed)(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                           EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_AcceleratorKeyPressed)(EventRegistrationToken token) = 0;
  LUMARO_METHOD(get_ParentWindow)(HWND* parent) = 0;
  LUMARO_METHOD(put_ParentWindow)(HWND parent) = 0;
  // Call this when the parent window moves. The bounds are relative to the parent and do not
  // change then, but popups and accessibility tools rely on screen positions.
  LUMARO_METHOD(NotifyParentWindowPositionChanged)() = 0;
  // Ends the view at once, whatever references remain, and releases its event handlers, which
  // breaks cycles between them and the view. Later calls on the closed view fail, so do this
  // before dropping the last pointers.
  LUMARO_METHOD(Close)() = 0;
  LUMARO_METHOD(get_CoreWebView2)(ICoreWebView2** web_view) = 0;
};

struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  static constexpr IID iid{0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
  LUMARO_METHOD(get_DefaultBackgroundColor)(COREWEBVIEW2_COLOR* color) = 0;
  // Alpha must be 0 or 255, as values between are refused. Setting the colour before the first
  // navigation avoids a flash of the default white.
  LUMARO_METHOD(put_DefaultBackgroundColor)(COREWEBVIEW2_COLOR color) = 0;
};

struct ICoreWebView2Environment : IUnknown {
  static constexpr IID iid{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
  // Returns before the controller exists. A failure to start comes back here as the HRESULT, a
  // later one through the handler, so both need handling.
  LUMARO_METHOD(CreateCoreWebView2Controller)(HWND parent,
                                              ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // The headers are one string with a line per header, such as "Content-Type:
  // text/html\r\nCache-Control: no-store". The returned response carries a reference for the
  // caller to release after put_Response.
  LUMARO_METHOD(CreateWebResourceResponse)(IStream* content, int status_code, LPCWSTR reason_phrase,
                                           LPCWSTR headers, ICoreWebView2WebResourceResponse** response) = 0;
  LUMARO_METHOD(get_BrowserVersionString)(LPWSTR* version) = 0;
  LUMARO_METHOD(add_NewBrowserVersionAvailable)(ICoreWebView2NewBrowserVersionAvailableEventHandler* handler,
                                                EventRegistrationToken* token) = 0;
  LUMARO_METHOD(remove_NewBrowserVersionAvailable)(EventRegistrationToken token) = 0;
};

// Implemented by the caller: what the environment is created with.
struct ICoreWebView2EnvironmentOptions : IUnknown {
  static constexpr IID iid{0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
  // Since the caller implements this interface, its getters are on the giving side: a returned
  // string must come from CoTaskMemAlloc, because the receiver frees it. A pointer into a member
  // string would be freed wrongly.
  LUMARO_METHOD(get_AdditionalBrowserArguments)(LPWSTR* value) = 0;
  LUMARO_METHOD(put_AdditionalBrowserArguments)(LPCWSTR value) = 0;
  LUMARO_METHOD(get_Language)(LPWSTR* value) = 0;
  LUMARO_METHOD(put_Language)(LPCWSTR value) = 0;
  LUMARO_METHOD(get_TargetCompatibleBrowserVersion)(LPWSTR* value) = 0;
  LUMARO_METHOD(put_TargetCompatibleBrowserVersion)(LPCWSTR value) = 0;
  LUMARO_METHOD(get_AllowSingleSignOnUsingOSPrimaryAccount)(BOOL* allow) = 0;
  LUMARO_METHOD(put_AllowSingleSignOnUsingOSPrimaryAccount)(BOOL allow) = 0;
};

// Derives from IUnknown and not from the options interface above, so the options object implements
// both and returns this one from QueryInterface. Without that, its custom schemes go unnoticed.
struct ICoreWebView2EnvironmentOptions4 : IUnknown {
  static constexpr IID iid{0xac52d13f, 0x0d38, 0x475a, {0x9d, 0xca, 0x87, 0x65, 0x80, 0xd6, 0x79, 0x3e}};
  // The implementer allocates the array with CoTaskMemAlloc and adds a reference to each entry, as
  // the receiver releases the entries and frees the array. For two schemes that means a count of 2
  // and a block of two pointers.
  LUMARO_METHOD(GetCustomSchemeRegistrations)(UINT32* count,
                                              ICoreWebView2CustomSchemeRegistration*** registrations) = 0;
  LUMARO_METHOD(SetCustomSchemeRegistrations)(UINT32 count,
                                              ICoreWebView2CustomSchemeRegistration** registrations) = 0;
};

struct ICoreWebView2CustomSchemeRegistration : IUnknown {
  static constexpr IID iid{0xd60ac92c, 0x37a6, 0x4b26, {0xa3, 0x9e, 0x95, 0xcf, 0xe5, 0x90, 0x47, 0xbb}};
  // The name alone, without colon or slashes. It has no setter, so an implementation fixes it when
  // the object is made.
  LUMARO_METHOD(get_SchemeName)(LPWSTR* name) = 0;
  LUMARO_METHOD(get_TreatAsSecure)(BOOL* value) = 0;
  LUMARO_METHOD(put_TreatAsSecure)(BOOL value) = 0;
  // Both levels are separate allocations: the array and each string in it come from
  // CoTaskMemAlloc. These are the origins whose pages may send requests to the scheme.
  LUMARO_METHOD(GetAllowedOrigins)(UINT32* count, LPWSTR** origins) = 0;
  LUMARO_METHOD(SetAllowedOrigins)(UINT32 count, LPCWSTR* origins) = 0;
  LUMARO_METHOD(get_HasAuthorityComponent)(BOOL* value) = 0;
  LUMARO_METHOD(put_HasAuthorityComponent)(BOOL value) = 0;
};

#undef LUMARO_METHOD

// The loader's entry point that creates an environment; the completion
// handler is called later, on the calling thread, from its message loop.
using CreateEnvironmentWithOptions = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace lumaro::window_shell::webview2
