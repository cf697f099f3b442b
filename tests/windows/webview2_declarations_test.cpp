// Our WebView2 declarations (webview2.h) checked a second time, written
// here from Microsoft's reference pages for the WebView2 Win32 interfaces
// (release 1.0.2045.28), not from the header: at build time, each method's
// type (its parameters, in order) on the interface that declares it, every
// enumerator's value and the structures' layout; under Wine, each
// interface's identifier and each method's place in its table. A method
// left out, added twice or put in the wrong order moves every later place.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "window_shell/webview2/webview2.h"

namespace lumaro::window_shell::webview2 {
namespace {

// --- Each method's type, written from Microsoft's reference pages --------------
//
// A parameter of another type, one too many or too few, or a method that
// returns something else fails the build here, whatever the table above
// says. Each method is checked on the interface that declares it.

#define SIGNATURE(Interface, method, ...)                                                              \
  static_assert(std::is_same_v<decltype(&Interface::method), HRESULT (STDMETHODCALLTYPE Interface::*)(__VA_ARGS__)>, \
                #Interface "::" #method)
// An event: add_Name(handler, token) and remove_Name(token).
#define EVENT(Interface, name, Handler)                                \
  SIGNATURE(Interface, add_##name, Handler*, EventRegistrationToken*); \
  SIGNATURE(Interface, remove_##name, EventRegistrationToken)
// A property: get_Name(Type*) and, unless read-only, put_Name(Type).
#define READ_ONLY(Interface, name, Type) SIGNATURE(Interface, get_##name, Type*)
// Does not fit strings: a string getter takes LPWSTR* while its setter takes the const form
// LPCWSTR, so one Type cannot produce both. Such pairs are spelled out with SIGNATURE. The last
// line of the expansion has no semicolon because the caller writes it.
#define PROPERTY(Interface, name, Type) \
  READ_ONLY(Interface, name, Type);     \
  SIGNATURE(Interface, put_##name, Type)

// BOOL is an int, so a header that used C++ bool would fail here. The settings all share one pair
// of types, so these lines cannot notice two settings exchanged in the header. That is left to the
// place check, where the nine pairs run from slot 3 (get_IsScriptEnabled) to slot 20
// (put_IsBuiltInErrorPageEnabled).
PROPERTY(ICoreWebView2Settings, IsScriptEnabled, BOOL);
PROPERTY(ICoreWebView2Settings, IsWebMessageEnabled, BOOL);
PROPERTY(ICoreWebView2Settings, AreDefaultScriptDialogsEnabled, BOOL);
PROPERTY(ICoreWebView2Settings, IsStatusBarEnabled, BOOL);
PROPERTY(ICoreWebView2Settings, AreDevToolsEnabled, BOOL);
PROPERTY(ICoreWebView2Settings, AreDefaultContextMenusEnabled, BOOL);
PROPERTY(ICoreWebView2Settings, AreHostObjectsAllowed, BOOL);
PROPERTY(ICoreWebView2Settings, IsZoomControlEnabled, BOOL);
PROPERTY(ICoreWebView2Settings, IsBuiltInErrorPageEnabled, BOOL);

// With no arguments after the method name, __VA_ARGS__ is empty and the expected type becomes a
// member function taking (), so a method that gained a parameter would no longer match.
SIGNATURE(ICoreWebView2Deferral, Complete);

// Written as two SIGNATURE lines because the getter and setter disagree on const. The getter
// writes a wide string pointer through LPWSTR*, while the setter takes a string it may not modify.
SIGNATURE(ICoreWebView2WebResourceRequest, get_Uri, LPWSTR*);
SIGNATURE(ICoreWebView2WebResourceRequest, put_Uri, LPCWSTR);
SIGNATURE(ICoreWebView2WebResourceRequest, get_Method, LPWSTR*);
SIGNATURE(ICoreWebView2WebResourceRequest, put_Method, LPCWSTR);
// For an interface pointer the property macro adds one level on the getter: get_Content takes
// IStream**, put_Content takes IStream*. Leaving the star out of Type would make both lines fail.
PROPERTY(ICoreWebView2WebResourceRequest, Content, IStream*);
READ_ONLY(ICoreWebView2WebResourceRequest, Headers, ICoreWebView2HttpRequestHeaders*);

PROPERTY(ICoreWebView2WebResourceResponse, Content, IStream*);
READ_ONLY(ICoreWebView2WebResourceResponse, Headers, ICoreWebView2HttpResponseHeaders*);
// std::is_same_v compares types, not sizes. LONG is also 32 bits on Windows but is a distinct type
// from int, so a getter declared with LONG* would be rejected here.
PROPERTY(ICoreWebView2WebResourceResponse, StatusCode, int);
SIGNATURE(ICoreWebView2WebResourceResponse, get_ReasonPhrase, LPWSTR*);
SIGNATURE(ICoreWebView2WebResourceResponse, put_ReasonPhrase, LPCWSTR);

READ_ONLY(ICoreWebView2WebResourceRequestedEventArgs, Request, ICoreWebView2WebResourceRequest*);
// The getter hands out an ICoreWebView2WebResourceResponse* through a double pointer and the
// setter takes one directly. This is the type that CreateWebResourceResponse on the environment,
// checked further down, returns through its last parameter.
PROPERTY(ICoreWebView2WebResourceRequestedEventArgs, Response, ICoreWebView2WebResourceResponse*);
// A plain method rather than a property, so the name has no get_ prefix and READ_ONLY cannot be
// used: it would paste get_ in front and look for a member that does not exist.
SIGNATURE(ICoreWebView2WebResourceRequestedEventArgs, GetDeferral, ICoreWebView2Deferral**);
READ_ONLY(ICoreWebView2WebResourceRequestedEventArgs, ResourceContext, COREWEBVIEW2_WEB_RESOURCE_CONTEXT);

READ_ONLY(ICoreWebView2WebMessageReceivedEventArgs, Source, LPWSTR);
READ_ONLY(ICoreWebView2WebMessageReceivedEventArgs, WebMessageAsJson, LPWSTR);
// Returns its string the same way as the two properties above, but lacks the get_ prefix, hence
// SIGNATURE with the pointer written out.
SIGNATURE(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString, LPWSTR*);

READ_ONLY(ICoreWebView2NavigationStartingEventArgs, Uri, LPWSTR);
READ_ONLY(ICoreWebView2NavigationStartingEventArgs, IsUserInitiated, BOOL);
READ_ONLY(ICoreWebView2NavigationStartingEventArgs, IsRedirected, BOOL);
READ_ONLY(ICoreWebView2NavigationStartingEventArgs, RequestHeaders, ICoreWebView2HttpRequestHeaders*);
PROPERTY(ICoreWebView2NavigationStartingEventArgs, Cancel, BOOL);
// The id is 64 bits wide here and in the content loading and navigation completed arguments below.
// A 32-bit out parameter in the header would give the callee a variable too small for what it
// writes, so the three must agree.
READ_ONLY(ICoreWebView2NavigationStartingEventArgs, NavigationId, UINT64);

READ_ONLY(ICoreWebView2ContentLoadingEventArgs, IsErrorPage, BOOL);
READ_ONLY(ICoreWebView2ContentLoadingEventArgs, NavigationId, UINT64);

READ_ONLY(ICoreWebView2NavigationCompletedEventArgs, IsSuccess, BOOL);
READ_ONLY(ICoreWebView2NavigationCompletedEventArgs, WebErrorStatus, COREWEBVIEW2_WEB_ERROR_STATUS);
READ_ONLY(ICoreWebView2NavigationCompletedEventArgs, NavigationId, UINT64);

READ_ONLY(ICoreWebView2ProcessFailedEventArgs, ProcessFailedKind, COREWEBVIEW2_PROCESS_FAILED_KIND);

READ_ONLY(ICoreWebView2NewWindowRequestedEventArgs, Uri, LPWSTR);
// These lines fix types but say nothing about order. In the method table this interface has
// put_NewWindow before get_NewWindow, and put_Handled before get_Handled, the reverse of the usual
// getter-first order, and the list in interfaces() keeps that.
PROPERTY(ICoreWebView2NewWindowRequestedEventArgs, NewWindow, ICoreWebView2*);
PROPERTY(ICoreWebView2NewWindowRequestedEventArgs, Handled, BOOL);
READ_ONLY(ICoreWebView2NewWindowRequestedEventArgs, IsUserInitiated, BOOL);
SIGNATURE(ICoreWebView2NewWindowRequestedEventArgs, GetDeferral, ICoreWebView2Deferral**);
READ_ONLY(ICoreWebView2NewWindowRequestedEventArgs, WindowFeatures, ICoreWebView2WindowFeatures*);

READ_ONLY(ICoreWebView2PermissionRequestedEventArgs, Uri, LPWSTR);
READ_ONLY(ICoreWebView2PermissionRequestedEventArgs, PermissionKind, COREWEBVIEW2_PERMISSION_KIND);
READ_ONLY(ICoreWebView2PermissionRequestedEventArgs, IsUserInitiated, BOOL);
// The setter takes the enumeration itself by value and the getter a pointer to it. Its width and
// its three values are checked in the enumerations section below.
PROPERTY(ICoreWebView2PermissionRequestedEventArgs, State, COREWEBVIEW2_PERMISSION_STATE);
SIGNATURE(ICoreWebView2PermissionRequestedEventArgs, GetDeferral, ICoreWebView2Deferral**);

READ_ONLY(ICoreWebView2DownloadStartingEventArgs, DownloadOperation, ICoreWebView2DownloadOperation*);
PROPERTY(ICoreWebView2DownloadStartingEventArgs, Cancel, BOOL);
// Another string pair with a const setter, so the two halves are listed separately between the
// Cancel and Handled properties, in the same order as in interfaces().
SIGNATURE(ICoreWebView2DownloadStartingEventArgs, get_ResultFilePath, LPWSTR*);
SIGNATURE(ICoreWebView2DownloadStartingEventArgs, put_ResultFilePath, LPCWSTR);
PROPERTY(ICoreWebView2DownloadStartingEventArgs, Handled, BOOL);
SIGNATURE(ICoreWebView2DownloadStartingEventArgs, GetDeferral, ICoreWebView2Deferral**);

READ_ONLY(ICoreWebView2AcceleratorKeyPressedEventArgs, KeyEventKind, COREWEBVIEW2_KEY_EVENT_KIND);
READ_ONLY(ICoreWebView2AcceleratorKeyPressedEventArgs, VirtualKey, UINT);
// INT, not LPARAM: LPARAM is pointer-sized, so on 64-bit Windows it would be eight bytes where
// this method writes four. The signed type also differs from the UINT used for VirtualKey on the
// line above.
READ_ONLY(ICoreWebView2AcceleratorKeyPressedEventArgs, KeyEventLParam, INT);
// The structure is filled through a pointer the caller supplies, so the caller's layout must match
// byte for byte. That layout is pinned by the offsetof checks further down.
READ_ONLY(ICoreWebView2AcceleratorKeyPressedEventArgs, PhysicalKeyStatus, COREWEBVIEW2_PHYSICAL_KEY_STATUS);
PROPERTY(ICoreWebView2AcceleratorKeyPressedEventArgs, Handled, BOOL);

// The completion handlers checked here receive the outcome of the operation as an HRESULT first
// and the result second. The event handlers after them receive the sender first and the arguments
// second. All have a single method, Invoke, which sits in slot 3 right after the three methods of
// IUnknown.
SIGNATURE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, HRESULT, ICoreWebView2Environment*);
SIGNATURE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, HRESULT, ICoreWebView2Controller*);
// The three handlers with an LPCWSTR result have identical Invoke parameters, so the type check
// cannot tell them apart. What separates them is the identifier compared at run time.
SIGNATURE(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke, HRESULT, LPCWSTR);
SIGNATURE(ICoreWebView2ExecuteScriptCompletedHandler, Invoke, HRESULT, LPCWSTR);
SIGNATURE(ICoreWebView2CallDevToolsProtocolMethodCompletedHandler, Invoke, HRESULT, LPCWSTR);
SIGNATURE(ICoreWebView2WebResourceRequestedEventHandler, Invoke, ICoreWebView2*,
          ICoreWebView2WebResourceRequestedEventArgs*);
SIGNATURE(ICoreWebView2WebMessageReceivedEventHandler, Invoke, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*);
SIGNATURE(ICoreWebView2NavigationStartingEventHandler, Invoke, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*);
SIGNATURE(ICoreWebView2ContentLoadingEventHandler, Invoke, ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*);
SIGNATURE(ICoreWebView2NavigationCompletedEventHandler, Invoke, ICoreWebView2*,
          ICoreWebView2NavigationCompletedEventArgs*);
SIGNATURE(ICoreWebView2ProcessFailedEventHandler, Invoke, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*);
SIGNATURE(ICoreWebView2NewWindowRequestedEventHandler, Invoke, ICoreWebView2*,
          ICoreWebView2NewWindowRequestedEventArgs*);
SIGNATURE(ICoreWebView2PermissionRequestedEventHandler, Invoke, ICoreWebView2*,
          ICoreWebView2PermissionRequestedEventArgs*);
SIGNATURE(ICoreWebView2DownloadStartingEventHandler, Invoke, ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*);
// This event and the window close request have no arguments interface of their own, so the second
// parameter is a bare IUnknown*.
SIGNATURE(ICoreWebView2ContainsFullScreenElementChangedEventHandler, Invoke, ICoreWebView2*, IUnknown*);
SIGNATURE(ICoreWebView2WindowCloseRequestedEventHandler, Invoke, ICoreWebView2*, IUnknown*);
// The sender is the controller, not the web view as in the event handlers above, because the
// matching add_AcceleratorKeyPressed belongs to ICoreWebView2Controller. Copying the pattern of
// the other handlers would put the wrong type here.
SIGNATURE(ICoreWebView2AcceleratorKeyPressedEventHandler, Invoke, ICoreWebView2Controller*,
          ICoreWebView2AcceleratorKeyPressedEventArgs*);

// From here the lines follow the order of the method table, which makes it easy to compare them
// with the list in interfaces(). The order has no effect on the build, since each line is an
// independent assertion.
READ_ONLY(ICoreWebView2, Settings, ICoreWebView2Settings*);
READ_ONLY(ICoreWebView2, Source, LPWSTR);
SIGNATURE(ICoreWebView2, Navigate, LPCWSTR);
SIGNATURE(ICoreWebView2, NavigateToString, LPCWSTR);
// The token travels in two ways: add_ writes it through a pointer, and remove_ takes it by value.
// One EVENT line therefore stands for two methods and two slots, here 7 and 8.
EVENT(ICoreWebView2, NavigationStarting, ICoreWebView2NavigationStartingEventHandler);
EVENT(ICoreWebView2, ContentLoading, ICoreWebView2ContentLoadingEventHandler);
// The handler is named only as a pointer in this signature, so for this check a forward
// declaration of the interface is enough. The same goes for the other handlers in the EVENT lines
// whose Invoke has no line of its own above.
EVENT(ICoreWebView2, SourceChanged, ICoreWebView2SourceChangedEventHandler);
EVENT(ICoreWebView2, HistoryChanged, ICoreWebView2HistoryChangedEventHandler);
EVENT(ICoreWebView2, NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler);
// The two frame events reuse the handler interfaces of the top-level navigation events. Giving
// them handler types of their own in the header would fail here, even if the methods of those
// types were identical.
EVENT(ICoreWebView2, FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler);
EVENT(ICoreWebView2, FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler);
EVENT(ICoreWebView2, ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler);
EVENT(ICoreWebView2, PermissionRequested, ICoreWebView2PermissionRequestedEventHandler);
EVENT(ICoreWebView2, ProcessFailed, ICoreWebView2ProcessFailedEventHandler);
// Only the request is made by the call itself. The result arrives in the completed handler, whose
// Invoke, checked above, takes an HRESULT and an LPCWSTR. RemoveScriptToExecuteOnDocumentCreated
// on the next line takes an LPCWSTR too, the id delivered there.
SIGNATURE(ICoreWebView2, AddScriptToExecuteOnDocumentCreated, LPCWSTR,
          ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*);
SIGNATURE(ICoreWebView2, RemoveScriptToExecuteOnDocumentCreated, LPCWSTR);
SIGNATURE(ICoreWebView2, ExecuteScript, LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*);
SIGNATURE(ICoreWebView2, CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
          ICoreWebView2CapturePreviewCompletedHandler*);
SIGNATURE(ICoreWebView2, Reload);
SIGNATURE(ICoreWebView2, PostWebMessageAsJson, LPCWSTR);
SIGNATURE(ICoreWebView2, PostWebMessageAsString, LPCWSTR);
EVENT(ICoreWebView2, WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler);
// Two LPCWSTR parameters stand side by side, the method name and then its parameters as JSON.
// Parameter names are not part of a function type, so exchanging their names in the header would
// pass this check unnoticed.
SIGNATURE(ICoreWebView2, CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR,
          ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*);
// UINT32 is unsigned int, while DWORD, the usual type of a process id on Windows, is unsigned
// long. Both have 32 bits there, but a getter declared with DWORD* would not be the same type and
// would fail.
READ_ONLY(ICoreWebView2, BrowserProcessId, UINT32);
READ_ONLY(ICoreWebView2, CanGoBack, BOOL);
READ_ONLY(ICoreWebView2, CanGoForward, BOOL);
SIGNATURE(ICoreWebView2, GoBack);
SIGNATURE(ICoreWebView2, GoForward);
// The receiver is an interface returned through a double pointer and named by pointer only, so its
// own methods are not needed for this line to compile.
SIGNATURE(ICoreWebView2, GetDevToolsProtocolEventReceiver, LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**);
SIGNATURE(ICoreWebView2, Stop);
EVENT(ICoreWebView2, NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler);
EVENT(ICoreWebView2, DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler);
READ_ONLY(ICoreWebView2, DocumentTitle, LPWSTR);
SIGNATURE(ICoreWebView2, AddHostObjectToScript, LPCWSTR, VARIANT*);
SIGNATURE(ICoreWebView2, RemoveHostObjectFromScript, LPCWSTR);
SIGNATURE(ICoreWebView2, OpenDevToolsWindow);
EVENT(ICoreWebView2, ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler);
READ_ONLY(ICoreWebView2, ContainsFullScreenElement, BOOL);
EVENT(ICoreWebView2, WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler);
// The filter pair takes the same two parameters, a pattern and a resource context passed by value.
// COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, whose value is checked as 0 below, is one such context.
SIGNATURE(ICoreWebView2, AddWebResourceRequestedFilter, LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT);
SIGNATURE(ICoreWebView2, RemoveWebResourceRequestedFilter, LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT);
EVENT(ICoreWebView2, WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler);

// The type of a pointer to an inherited method names the class that declared it:
// &ICoreWebView2_2::Navigate is a member pointer of ICoreWebView2. So these lines also prove that
// the methods are declared in ICoreWebView2_2 itself, and moving one into the base would fail the
// build even though calls would still compile.
EVENT(ICoreWebView2_2, WebResourceResponseReceived, ICoreWebView2WebResourceResponseReceivedEventHandler);
SIGNATURE(ICoreWebView2_2, NavigateWithWebResourceRequest, ICoreWebView2WebResourceRequest*);
EVENT(ICoreWebView2_2, DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler);
READ_ONLY(ICoreWebView2_2, CookieManager, ICoreWebView2CookieManager*);
READ_ONLY(ICoreWebView2_2, Environment, ICoreWebView2Environment*);

SIGNATURE(ICoreWebView2_3, TrySuspend, ICoreWebView2TrySuspendCompletedHandler*);
SIGNATURE(ICoreWebView2_3, Resume);
READ_ONLY(ICoreWebView2_3, IsSuspended, BOOL);
// The host name and the folder path are both LPCWSTR, so their order is not something the type can
// show. The access kind comes last and is passed by value.
SIGNATURE(ICoreWebView2_3, SetVirtualHostNameToFolderMapping, LPCWSTR, LPCWSTR, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND);
SIGNATURE(ICoreWebView2_3, ClearVirtualHostNameToFolderMapping, LPCWSTR);

EVENT(ICoreWebView2_4, FrameCreated, ICoreWebView2FrameCreatedEventHandler);
EVENT(ICoreWebView2_4, DownloadStarting, ICoreWebView2DownloadStartingEventHandler);

PROPERTY(ICoreWebView2Controller, IsVisible, BOOL);
// The setter takes the whole RECT by value, not a pointer to it. A header that declared const
// RECT* or a reference would still compile in some callers but would not describe the same call.
PROPERTY(ICoreWebView2Controller, Bounds, RECT);
PROPERTY(ICoreWebView2Controller, ZoomFactor, double);
EVENT(ICoreWebView2Controller, ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler);
SIGNATURE(ICoreWebView2Controller, SetBoundsAndZoomFactor, RECT, double);
SIGNATURE(ICoreWebView2Controller, MoveFocus, COREWEBVIEW2_MOVE_FOCUS_REASON);
EVENT(ICoreWebView2Controller, MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler);
// Gaining and losing focus share one handler interface. The handler cannot tell from its type
// which of the two events it was registered for.
EVENT(ICoreWebView2Controller, GotFocus, ICoreWebView2FocusChangedEventHandler);
EVENT(ICoreWebView2Controller, LostFocus, ICoreWebView2FocusChangedEventHandler);
EVENT(ICoreWebView2Controller, AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler);
PROPERTY(ICoreWebView2Controller, ParentWindow, HWND);
SIGNATURE(ICoreWebView2Controller, NotifyParentWindowPositionChanged);
SIGNATURE(ICoreWebView2Controller, Close);
READ_ONLY(ICoreWebView2Controller, CoreWebView2, ICoreWebView2*);

// Controller2 derives from the controller, so this one property takes the two slots after the
// controller's last, 26 and 27. The setter passes the four-byte colour by value, which is why its
// size and byte order are checked below.
PROPERTY(ICoreWebView2Controller2, DefaultBackgroundColor, COREWEBVIEW2_COLOR);

SIGNATURE(ICoreWebView2Environment, CreateCoreWebView2Controller, HWND,
          ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*);
// The parameters are the body, the status code, the reason phrase and the headers, then the out
// parameter for the new response. The two strings have the same type, so only their position
// distinguishes them.
SIGNATURE(ICoreWebView2Environment, CreateWebResourceResponse, IStream*, int, LPCWSTR, LPCWSTR,
          ICoreWebView2WebResourceResponse**);
READ_ONLY(ICoreWebView2Environment, BrowserVersionString, LPWSTR);
EVENT(ICoreWebView2Environment, NewBrowserVersionAvailable, ICoreWebView2NewBrowserVersionAvailableEventHandler);

SIGNATURE(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments, LPWSTR*);
SIGNATURE(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments, LPCWSTR);
SIGNATURE(ICoreWebView2EnvironmentOptions, get_Language, LPWSTR*);
SIGNATURE(ICoreWebView2EnvironmentOptions, put_Language, LPCWSTR);
SIGNATURE(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion, LPWSTR*);
SIGNATURE(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion, LPCWSTR);
PROPERTY(ICoreWebView2EnvironmentOptions, AllowSingleSignOnUsingOSPrimaryAccount, BOOL);

// Three stars because the callee returns an array of interface pointers: the array is
// ICoreWebView2CustomSchemeRegistration**, and the out parameter is the address of that. The count
// comes back separately through UINT32*. The setter takes the same array and count directly, so
// both lose one level of pointer.
SIGNATURE(ICoreWebView2EnvironmentOptions4, GetCustomSchemeRegistrations, UINT32*,
          ICoreWebView2CustomSchemeRegistration***);
SIGNATURE(ICoreWebView2EnvironmentOptions4, SetCustomSchemeRegistrations, UINT32, ICoreWebView2CustomSchemeRegistration**);

// The scheme name has no setter, neither here nor in interfaces(). Adding one to the header after
// get_SchemeName would move the rest of the table, starting with get_TreatAsSecure.
READ_ONLY(ICoreWebView2CustomSchemeRegistration, SchemeName, LPWSTR);
PROPERTY(ICoreWebView2CustomSchemeRegistration, TreatAsSecure, BOOL);
// The same count and array pattern as the scheme registrations, with strings as elements. The
// getter fills in an array of LPWSTR, while the setter accepts an array of const strings,
// LPCWSTR*, so the pair differs in const as well as in pointer depth.
SIGNATURE(ICoreWebView2CustomSchemeRegistration, GetAllowedOrigins, UINT32*, LPWSTR**);
SIGNATURE(ICoreWebView2CustomSchemeRegistration, SetAllowedOrigins, UINT32, LPCWSTR*);
PROPERTY(ICoreWebView2CustomSchemeRegistration, HasAuthorityComponent, BOOL);

// This is a pointer to a free function, not a member, so SIGNATURE cannot express it and the type
// is written out. PCWSTR and LPCWSTR name the same type. The result is delivered to the handler in
// the last parameter, whose Invoke is checked above.
static_assert(std::is_same_v<CreateEnvironmentWithOptions,
                             HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)>);

#undef PROPERTY
#undef READ_ONLY
#undef EVENT
#undef SIGNATURE

// --- Enumerations and structures ------------------------------------------------

#define VALUE(name, published) static_assert(COREWEBVIEW2_##name == published, #name)
// VALUE pastes the COREWEBVIEW2_ prefix onto the name and uses the rest as the failure message.
// Enumerators without an explicit value count up from the one before, so in such a list one
// missing name would shift the ones after it: without the entry for 3, UTILITY_PROCESS_EXITED
// would become 3 instead of 4.
VALUE(PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, 0);
VALUE(PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, 1);
VALUE(PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, 2);
VALUE(PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, 3);
VALUE(PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED, 4);
VALUE(PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED, 5);
VALUE(PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, 6);
VALUE(PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED, 7);
VALUE(PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED, 8);
VALUE(PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED, 9);
// Zero means that no decision was made, so a zero-initialised state reads as DEFAULT and not as
// ALLOW or DENY.
VALUE(PERMISSION_STATE_DEFAULT, 0);
VALUE(PERMISSION_STATE_ALLOW, 1);
VALUE(PERMISSION_STATE_DENY, 2);
VALUE(WEB_ERROR_STATUS_UNKNOWN, 0);
VALUE(WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT, 1);
VALUE(WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, 2);
VALUE(WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS, 3);
VALUE(WEB_ERROR_STATUS_CERTIFICATE_REVOKED, 4);
VALUE(WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, 5);
// The numbers jump from 5 to 12 and then to 14, so the names between are not checked here. If the
// header leaves them out, it has to give these two their values explicitly, because automatic
// counting would make CANNOT_CONNECT 6.
VALUE(WEB_ERROR_STATUS_CANNOT_CONNECT, 12);
VALUE(WEB_ERROR_STATUS_OPERATION_CANCELED, 14);
VALUE(WEB_RESOURCE_CONTEXT_ALL, 0);
// These are the reasons passed by value to MoveFocus on the controller. A wrong number would still
// compile at the call and would move focus in another way, for instance backwards in place of
// forwards.
VALUE(MOVE_FOCUS_REASON_PROGRAMMATIC, 0);
VALUE(MOVE_FOCUS_REASON_NEXT, 1);
VALUE(MOVE_FOCUS_REASON_PREVIOUS, 2);
// System keys have their own pair of values, separate from ordinary keys, so code that looks at
// key presses has to consider both 0 and 2.
VALUE(KEY_EVENT_KIND_KEY_DOWN, 0);
VALUE(KEY_EVENT_KIND_KEY_UP, 1);
VALUE(KEY_EVENT_KIND_SYSTEM_KEY_DOWN, 2);
VALUE(KEY_EVENT_KIND_SYSTEM_KEY_UP, 3);
#undef VALUE
// MIDL's enumerations are 32-bit.
static_assert(sizeof(COREWEBVIEW2_PROCESS_FAILED_KIND) == 4 && sizeof(COREWEBVIEW2_PERMISSION_STATE) == 4 &&
              sizeof(COREWEBVIEW2_WEB_ERROR_STATUS) == 4 && sizeof(COREWEBVIEW2_KEY_EVENT_KIND) == 4);

// COREWEBVIEW2_COLOR: four bytes, alpha first, then red, green, blue; passed by value.
static_assert(sizeof(COREWEBVIEW2_COLOR) == 4 && alignof(COREWEBVIEW2_COLOR) == 1);
// Size and alignment alone would accept any order of the four channels, and exchanging two of them
// causes no type error because they are all single bytes. The offsets rule that out: putting alpha
// last, for example, would place R at 0 and fail.
static_assert(offsetof(COREWEBVIEW2_COLOR, A) == 0 && offsetof(COREWEBVIEW2_COLOR, R) == 1 &&
              offsetof(COREWEBVIEW2_COLOR, G) == 2 && offsetof(COREWEBVIEW2_COLOR, B) == 3);
// Rules out another one-byte type, such as signed char, in which 255 would read as -1 although the
// size and offsets stayed the same. decltype may name a non-static member without an object
// because nothing is evaluated.
static_assert(std::is_same_v<decltype(COREWEBVIEW2_COLOR::A), BYTE> && std::is_same_v<decltype(COREWEBVIEW2_COLOR::B), BYTE>);
// COREWEBVIEW2_PHYSICAL_KEY_STATUS: two UINT32 counts, then four BOOLs.
static_assert(sizeof(COREWEBVIEW2_PHYSICAL_KEY_STATUS) == 24);
// Six fields of four bytes make 24 with no padding. If the header used C++ bool for the last four,
// they would sit at 8, 9, 10 and 11 and the structure would shrink to 12 bytes. The offsets also
// catch two BOOL fields that changed places, which neither the size nor the types would show.
static_assert(offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, RepeatCount) == 0 &&
              offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, ScanCode) == 4 &&
              offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, IsExtendedKey) == 8 &&
              offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, IsMenuKeyDown) == 12 &&
              offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, WasKeyDown) == 16 &&
              offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, IsKeyReleased) == 20);

// --- Identifiers and places, checked when the tests run --------------------------

// The table slot of a virtual method. GCC (the Itanium C++ ABI, as MinGW
// uses it) stores a pointer to a virtual member as 1 + its byte offset in
// the table.
template <class Member>
std::ptrdiff_t slot(Member member) {
  // Mirrors the two words that make up a pointer to member under this ABI, in their order in
  // memory. The names are local to this function; what matters is the order and the width of the
  // fields.
  struct {
    // For a virtual member this holds 1 plus the byte offset in the table; for an ordinary member
    // it holds the address of the function.
    std::uintptr_t pointer;
    // The amount added to the object pointer before the call. It is not read here: the interfaces
    // inherit from one base at a time, so there is a single table and the first word alone gives
    // the slot.
    std::ptrdiff_t adjustment;
  } raw;
  // Stops the build on a compiler that represents these pointers differently. Visual C++, for
  // example, uses a single word for a class with single inheritance, and copying two words from it
  // would read past the end of member.
  static_assert(sizeof member == sizeof raw);
  // A pointer to member cannot be cast to an integer, not even with reinterpret_cast, so its bytes
  // are copied out. Both objects have the size asserted above.
  std::memcpy(&raw, &member, sizeof raw);
  // Table offsets are multiples of the pointer size, so a virtual member leaves a remainder of
  // exactly 1: offset 24 is stored as 25, and 25 % 8 is 1. EXPECT is used because the ASSERT
  // macros return without a value, which a function returning a number does not allow. After a
  // failure the function goes on and its result means nothing.
  EXPECT_EQ(raw.pointer % sizeof(void*), 1u) << "not a virtual member";
  // Takes off the 1 and divides by the size of a table entry. With 8-byte pointers 25 gives 24 / 8
  // = 3; with 4-byte pointers the same slot is stored as 13 and gives 12 / 4 = 3, so the expected
  // places hold for 32-bit and 64-bit builds.
  return static_cast<std::ptrdiff_t>((raw.pointer - 1) / sizeof(void*));
}

// Writes an identifier in lower case, without braces, so that it can be compared as text with the
// strings in interfaces() and a mismatch prints both forms readably. An upper-case digit in one of
// those strings would count as a difference.
std::string text(const IID& iid) {
  // The text is 8 + 4 + 4 + 4 + 12 digits and four dashes, 36 characters, or 37 with the
  // terminating zero, so it fits.
  char out[40];
  // The widths keep leading zeros: 0x0c8a1275 must come out as 0c8a1275, not c8a1275. Data1 is
  // cast so that its type agrees with %08lx. Data2 and Data3 are printed as numbers, while Data4
  // is printed byte by byte, with a dash after its second byte.
  std::snprintf(out, sizeof out, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(iid.Data1), iid.Data2, iid.Data3, iid.Data4[0], iid.Data4[1],
                iid.Data4[2], iid.Data4[3], iid.Data4[4], iid.Data4[5], iid.Data4[6], iid.Data4[7]);
  return out;
}

// One method of the header: its name for the failure message and the slot where the compiler put
// it. The expected slot is not stored, because it follows from the position in the list.
struct Method {
  const char* name;
  std::ptrdiff_t declared;
};

// One row of the comparison, filled by position in interfaces(), so the order of the fields
// matters. It holds what the header declares (declared_iid and the slots inside methods) next to
// what is expected (iid and first).
struct Interface {
  const char* name;
  // Kept as std::string so that the comparison with the const char* below looks at the characters;
  // two const char* would be compared as addresses.
  std::string declared_iid;
  const char* iid;         // as the definition writes it
  std::ptrdiff_t first;    // the first slot after the base's: IUnknown has 3
  // In the order of the published table, without the inherited methods. Entry i is expected at
  // slot first + i, so inserting or moving an entry here changes what is expected of the ones
  // after it.
  std::vector<Method> methods;
};

// Produces the name and the slot from one spelling, so the two cannot disagree. A method that the
// header lacks stops the build here, and so does an overloaded one, because slot() could not
// deduce which overload is meant.
#define M(type, method) Method{#method, slot(&type::method)}

// Builds the rows afresh on each call, and the check inside slot() runs while it does so. For a
// derived interface, first is the base's first plus the base's method count: ICoreWebView2 has 58
// methods from slot 3, so ICoreWebView2_2 starts at 61, its 7 lead to 68, and 5 more lead to 73.
// The controller's 23 methods put Controller2 at 26. ICoreWebView2EnvironmentOptions4 starts at 3
// in spite of its name, because it follows IUnknown directly and does not extend
// ICoreWebView2EnvironmentOptions.
std::vector<Interface> interfaces() {
  return {
      {"ICoreWebView2", text(ICoreWebView2::iid), "76eceacb-0462-4d94-ac83-423a6793775e", 3,
       {M(ICoreWebView2, get_Settings), M(ICoreWebView2, get_Source), M(ICoreWebView2, Navigate),
        M(ICoreWebView2, NavigateToString), M(ICoreWebView2, add_NavigationStarting),
        M(ICoreWebView2, remove_NavigationStarting), M(ICoreWebView2, add_ContentLoading),
        M(ICoreWebView2, remove_ContentLoading), M(ICoreWebView2, add_SourceChanged),
        M(ICoreWebView2, remove_SourceChanged), M(ICoreWebView2, add_HistoryChanged),
        M(ICoreWebView2, remove_HistoryChanged), M(ICoreWebView2, add_NavigationCompleted),
        M(ICoreWebView2, remove_NavigationCompleted), M(ICoreWebView2, add_FrameNavigationStarting),
        M(ICoreWebView2, remove_FrameNavigationStarting), M(ICoreWebView2, add_FrameNavigationCompleted),
        M(ICoreWebView2, remove_FrameNavigationCompleted), M(ICoreWebView2, add_ScriptDialogOpening),
        M(ICoreWebView2, remove_ScriptDialogOpening), M(ICoreWebView2, add_PermissionRequested),
        M(ICoreWebView2, remove_PermissionRequested), M(ICoreWebView2, add_ProcessFailed),
        M(ICoreWebView2, remove_ProcessFailed), M(ICoreWebView2, AddScriptToExecuteOnDocumentCreated),
        M(ICoreWebView2, RemoveScriptToExecuteOnDocumentCreated), M(ICoreWebView2, ExecuteScript),
        M(ICoreWebView2, CapturePreview), M(ICoreWebView2, Reload), M(ICoreWebView2, PostWebMessageAsJson),
        M(ICoreWebView2, PostWebMessageAsString), M(ICoreWebView2, add_WebMessageReceived),
        M(ICoreWebView2, remove_WebMessageReceived), M(ICoreWebView2, CallDevToolsProtocolMethod),
        M(ICoreWebView2, get_BrowserProcessId), M(ICoreWebView2, get_CanGoBack), M(ICoreWebView2, get_CanGoForward),
        M(ICoreWebView2, GoBack), M(ICoreWebView2, GoForward), M(ICoreWebView2, GetDevToolsProtocolEventReceiver),
        M(ICoreWebView2, Stop), M(ICoreWebView2, add_NewWindowRequested), M(ICoreWebView2, remove_NewWindowRequested),
        M(ICoreWebView2, add_DocumentTitleChanged), M(ICoreWebView2, remove_DocumentTitleChanged),
        M(ICoreWebView2, get_DocumentTitle), M(ICoreWebView2, AddHostObjectToScript),
        M(ICoreWebView2, RemoveHostObjectFromScript), M(ICoreWebView2, OpenDevToolsWindow),
        M(ICoreWebView2, add_ContainsFullScreenElementChanged), M(ICoreWebView2, remove_ContainsFullScreenElementChanged),
        M(ICoreWebView2, get_ContainsFullScreenElement), M(ICoreWebView2, add_WebResourceRequested),
        M(ICoreWebView2, remove_WebResourceRequested), M(ICoreWebView2, AddWebResourceRequestedFilter),
        M(ICoreWebView2, RemoveWebResourceRequestedFilter), M(ICoreWebView2, add_WindowCloseRequested),
        M(ICoreWebView2, remove_WindowCloseRequested)}},
      {"ICoreWebView2_2", text(ICoreWebView2_2::iid), "9e8f0cf8-e670-4b5e-b2bc-73e061e3184c", 61,
       {M(ICoreWebView2_2, add_WebResourceResponseReceived), M(ICoreWebView2_2, remove_WebResourceResponseReceived),
        M(ICoreWebView2_2, NavigateWithWebResourceRequest), M(ICoreWebView2_2, add_DOMContentLoaded),
        M(ICoreWebView2_2, remove_DOMContentLoaded), M(ICoreWebView2_2, get_CookieManager),
        M(ICoreWebView2_2, get_Environment)}},
      {"ICoreWebView2_3", text(ICoreWebView2_3::iid), "a0d6df20-3b92-416d-aa0c-437a9c727857", 68,
       {M(ICoreWebView2_3, TrySuspend), M(ICoreWebView2_3, Resume), M(ICoreWebView2_3, get_IsSuspended),
        M(ICoreWebView2_3, SetVirtualHostNameToFolderMapping), M(ICoreWebView2_3, ClearVirtualHostNameToFolderMapping)}},
      {"ICoreWebView2_4", text(ICoreWebView2_4::iid), "20d02d59-6df2-42dc-bd06-f98a694b1302", 73,
       {M(ICoreWebView2_4, add_FrameCreated), M(ICoreWebView2_4, remove_FrameCreated),
        M(ICoreWebView2_4, add_DownloadStarting), M(ICoreWebView2_4, remove_DownloadStarting)}},
      {"ICoreWebView2Controller", text(ICoreWebView2Controller::iid), "4d00c0d1-9434-4eb6-8078-8697a560334f", 3,
       {M(ICoreWebView2Controller, get_IsVisible), M(ICoreWebView2Controller, put_IsVisible),
        M(ICoreWebView2Controller, get_Bounds), M(ICoreWebView2Controller, put_Bounds),
        M(ICoreWebView2Controller, get_ZoomFactor), M(ICoreWebView2Controller, put_ZoomFactor),
        M(ICoreWebView2Controller, add_ZoomFactorChanged), M(ICoreWebView2Controller, remove_ZoomFactorChanged),
        M(ICoreWebView2Controller, SetBoundsAndZoomFactor), M(ICoreWebView2Controller, MoveFocus),
        M(ICoreWebView2Controller, add_MoveFocusRequested), M(ICoreWebView2Controller, remove_MoveFocusRequested),
        M(ICoreWebView2Controller, add_GotFocus), M(ICoreWebView2Controller, remove_GotFocus),
        M(ICoreWebView2Controller, add_LostFocus), M(ICoreWebView2Controller, remove_LostFocus),
        M(ICoreWebView2Controller, add_AcceleratorKeyPressed), M(ICoreWebView2Controller, remove_AcceleratorKeyPressed),
        M(ICoreWebView2Controller, get_ParentWindow), M(ICoreWebView2Controller, put_ParentWindow),
        M(ICoreWebView2Controller, NotifyParentWindowPositionChanged), M(ICoreWebView2Controller, Close),
        M(ICoreWebView2Controller, get_CoreWebView2)}},
      {"ICoreWebView2Controller2", text(ICoreWebView2Controller2::iid), "c979903e-d4ca-4228-92eb-47ee3fa96eab", 26,
       {M(ICoreWebView2Controller2, get_DefaultBackgroundColor), M(ICoreWebView2Controller2, put_DefaultBackgroundColor)}},
      {"ICoreWebView2Environment", text(ICoreWebView2Environment::iid), "b96d755e-0319-4e92-a296-23436f46a1fc", 3,
       {M(ICoreWebView2Environment, CreateCoreWebView2Controller), M(ICoreWebView2Environment, CreateWebResourceResponse),
        M(ICoreWebView2Environment, get_BrowserVersionString), M(ICoreWebView2Environment, add_NewBrowserVersionAvailable),
        M(ICoreWebView2Environment, remove_NewBrowserVersionAvailable)}},
      {"ICoreWebView2EnvironmentOptions", text(ICoreWebView2EnvironmentOptions::iid),
       "2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5", 3,
       {M(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments),
        M(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments), M(ICoreWebView2EnvironmentOptions, get_Language),
        M(ICoreWebView2EnvironmentOptions, put_Language), M(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion),
        M(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion),
        M(ICoreWebView2EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount),
        M(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount)}},
      {"ICoreWebView2EnvironmentOptions4", text(ICoreWebView2EnvironmentOptions4::iid),
       "ac52d13f-0d38-475a-9dca-876580d6793e", 3,
       {M(ICoreWebView2EnvironmentOptions4, GetCustomSchemeRegistrations),
        M(ICoreWebView2EnvironmentOptions4, SetCustomSchemeRegistrations)}},
      {"ICoreWebView2CustomSchemeRegistration", text(ICoreWebView2CustomSchemeRegistration::iid),
       "d60ac92c-37a6-4b26-a39e-95cfe59047bb", 3,
       {M(ICoreWebView2CustomSchemeRegistration, get_SchemeName), M(ICoreWebView2CustomSchemeRegistration, get_TreatAsSecure),
        M(ICoreWebView2CustomSchemeRegistration, put_TreatAsSecure), M(ICoreWebView2CustomSchemeRegistration, GetAllowedOrigins),
        M(ICoreWebView2CustomSchemeRegistration, SetAllowedOrigins),
        M(ICoreWebView2CustomSchemeRegistration, get_HasAuthorityComponent),
        M(ICoreWebView2CustomSchemeRegistration, put_HasAuthorityComponent)}},
      {"ICoreWebView2Settings", text(ICoreWebView2Settings::iid), "e562e4f0-d7fa-43ac-8d71-c05150499f00", 3,
       {M(ICoreWebView2Settings, get_IsScriptEnabled), M(ICoreWebView2Settings, put_IsScriptEnabled),
        M(ICoreWebView2Settings, get_IsWebMessageEnabled), M(ICoreWebView2Settings, put_IsWebMessageEnabled),
        M(ICoreWebView2Settings, get_AreDefaultScriptDialogsEnabled), M(ICoreWebView2Settings, put_AreDefaultScriptDialogsEnabled),
        M(ICoreWebView2Settings, get_IsStatusBarEnabled), M(ICoreWebView2Settings, put_IsStatusBarEnabled),
        M(ICoreWebView2Settings, get_AreDevToolsEnabled), M(ICoreWebView2Settings, put_AreDevToolsEnabled),
        M(ICoreWebView2Settings, get_AreDefaultContextMenusEnabled), M(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled),
        M(ICoreWebView2Settings, get_AreHostObjectsAllowed), M(ICoreWebView2Settings, put_AreHostObjectsAllowed),
        M(ICoreWebView2Settings, get_IsZoomControlEnabled), M(ICoreWebView2Settings, put_IsZoomControlEnabled),
        M(ICoreWebView2Settings, get_IsBuiltInErrorPageEnabled), M(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled)}},
      {"ICoreWebView2WebResourceRequest", text(ICoreWebView2WebResourceRequest::iid),
       "97055cd4-512c-4264-8b5f-e3f446cea6a5", 3,
       {M(ICoreWebView2WebResourceRequest, get_Uri), M(ICoreWebView2WebResourceRequest, put_Uri),
        M(ICoreWebView2WebResourceRequest, get_Method), M(ICoreWebView2WebResourceRequest, put_Method),
        M(ICoreWebView2WebResourceRequest, get_Content), M(ICoreWebView2WebResourceRequest, put_Content),
        M(ICoreWebView2WebResourceRequest, get_Headers)}},
      {"ICoreWebView2WebResourceResponse", text(ICoreWebView2WebResourceResponse::iid),
       "aafcc94f-fa27-48fd-97df-830ef75aaec9", 3,
       {M(ICoreWebView2WebResourceResponse, get_Content), M(ICoreWebView2WebResourceResponse, put_Content),
        M(ICoreWebView2WebResourceResponse, get_Headers), M(ICoreWebView2WebResourceResponse, get_StatusCode),
        M(ICoreWebView2WebResourceResponse, put_StatusCode), M(ICoreWebView2WebResourceResponse, get_ReasonPhrase),
        M(ICoreWebView2WebResourceResponse, put_ReasonPhrase)}},
      {"ICoreWebView2WebResourceRequestedEventArgs", text(ICoreWebView2WebResourceRequestedEventArgs::iid),
       "453e667f-12c7-49d4-be6d-ddbe7956f57a", 3,
       {M(ICoreWebView2WebResourceRequestedEventArgs, get_Request), M(ICoreWebView2WebResourceRequestedEventArgs, get_Response),
        M(ICoreWebView2WebResourceRequestedEventArgs, put_Response), M(ICoreWebView2WebResourceRequestedEventArgs, GetDeferral),
        M(ICoreWebView2WebResourceRequestedEventArgs, get_ResourceContext)}},
      {"ICoreWebView2WebMessageReceivedEventArgs", text(ICoreWebView2WebMessageReceivedEventArgs::iid),
       "0f99a40c-e962-4207-9e92-e3d542eff849", 3,
       {M(ICoreWebView2WebMessageReceivedEventArgs, get_Source),
        M(ICoreWebView2WebMessageReceivedEventArgs, get_WebMessageAsJson),
        M(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString)}},
      {"ICoreWebView2NavigationStartingEventArgs", text(ICoreWebView2NavigationStartingEventArgs::iid),
       "5b495469-e119-438a-9b18-7604f25f2e49", 3,
       {M(ICoreWebView2NavigationStartingEventArgs, get_Uri), M(ICoreWebView2NavigationStartingEventArgs, get_IsUserInitiated),
        M(ICoreWebView2NavigationStartingEventArgs, get_IsRedirected),
        M(ICoreWebView2NavigationStartingEventArgs, get_RequestHeaders), M(ICoreWebView2NavigationStartingEventArgs, get_Cancel),
        M(ICoreWebView2NavigationStartingEventArgs, put_Cancel), M(ICoreWebView2NavigationStartingEventArgs, get_NavigationId)}},
      {"ICoreWebView2ContentLoadingEventArgs", text(ICoreWebView2ContentLoadingEventArgs::iid),
       "0c8a1275-9b6b-4901-87ad-70df25bafa6e", 3,
       {M(ICoreWebView2ContentLoadingEventArgs, get_IsErrorPage), M(ICoreWebView2ContentLoadingEventArgs, get_NavigationId)}},
      {"ICoreWebView2NavigationCompletedEventArgs", text(ICoreWebView2NavigationCompletedEventArgs::iid),
       "30d68b7d-20d9-4752-a9ca-ec8448fbb5c1", 3,
       {M(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess),
        M(ICoreWebView2NavigationCompletedEventArgs, get_WebErrorStatus),
        M(ICoreWebView2NavigationCompletedEventArgs, get_NavigationId)}},
      {"ICoreWebView2ProcessFailedEventArgs", text(ICoreWebView2ProcessFailedEventArgs::iid),
       "8155a9a4-1474-4a86-8cae-151b0fa6b8ca", 3, {M(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind)}},
      {"ICoreWebView2NewWindowRequestedEventArgs", text(ICoreWebView2NewWindowRequestedEventArgs::iid),
       "34acb11c-fc37-4418-9132-f9c21d1eafb9", 3,
       {M(ICoreWebView2NewWindowRequestedEventArgs, get_Uri), M(ICoreWebView2NewWindowRequestedEventArgs, put_NewWindow),
        M(ICoreWebView2NewWindowRequestedEventArgs, get_NewWindow), M(ICoreWebView2NewWindowRequestedEventArgs, put_Handled),
        M(ICoreWebView2NewWindowRequestedEventArgs, get_Handled), M(ICoreWebView2NewWindowRequestedEventArgs, get_IsUserInitiated),
        M(ICoreWebView2NewWindowRequestedEventArgs, GetDeferral), M(ICoreWebView2NewWindowRequestedEventArgs, get_WindowFeatures)}},
      {"ICoreWebView2PermissionRequestedEventArgs", text(ICoreWebView2PermissionRequestedEventArgs::iid),
       "973ae2ef-ff18-4894-8fb2-3c758f046810", 3,
       {M(ICoreWebView2PermissionRequestedEventArgs, get_Uri), M(ICoreWebView2PermissionRequestedEventArgs, get_PermissionKind),
        M(ICoreWebView2PermissionRequestedEventArgs, get_IsUserInitiated), M(ICoreWebView2PermissionRequestedEventArgs, get_State),
        M(ICoreWebView2PermissionRequestedEventArgs, put_State), M(ICoreWebView2PermissionRequestedEventArgs, GetDeferral)}},
      {"ICoreWebView2DownloadStartingEventArgs", text(ICoreWebView2DownloadStartingEventArgs::iid),
       "e99bbe21-43e9-4544-a732-282764eafa60", 3,
       {M(ICoreWebView2DownloadStartingEventArgs, get_DownloadOperation), M(ICoreWebView2DownloadStartingEventArgs, get_Cancel),
        M(ICoreWebView2DownloadStartingEventArgs, put_Cancel), M(ICoreWebView2DownloadStartingEventArgs, get_ResultFilePath),
        M(ICoreWebView2DownloadStartingEventArgs, put_ResultFilePath), M(ICoreWebView2DownloadStartingEventArgs, get_Handled),
        M(ICoreWebView2DownloadStartingEventArgs, put_Handled), M(ICoreWebView2DownloadStartingEventArgs, GetDeferral)}},
      {"ICoreWebView2Deferral", text(ICoreWebView2Deferral::iid), "c10e7f7b-b585-46f0-a623-8befbf3e4ee0", 3,
       {M(ICoreWebView2Deferral, Complete)}},
      {"ICoreWebView2AcceleratorKeyPressedEventArgs", text(ICoreWebView2AcceleratorKeyPressedEventArgs::iid),
       "9f760f8a-fb79-42be-9990-7b56900fa9c7", 3,
       {M(ICoreWebView2AcceleratorKeyPressedEventArgs, get_KeyEventKind),
        M(ICoreWebView2AcceleratorKeyPressedEventArgs, get_VirtualKey),
        M(ICoreWebView2AcceleratorKeyPressedEventArgs, get_KeyEventLParam),
        M(ICoreWebView2AcceleratorKeyPressedEventArgs, get_PhysicalKeyStatus),
        M(ICoreWebView2AcceleratorKeyPressedEventArgs, get_Handled), M(ICoreWebView2AcceleratorKeyPressedEventArgs, put_Handled)}},
      // The handlers, one Invoke each.
      {"ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler",
       text(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::iid), "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d", 3,
       {M(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke)}},
      {"ICoreWebView2CreateCoreWebView2ControllerCompletedHandler",
       text(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::iid), "6c4819f3-c9b7-4260-8127-c9f5bde7f68c", 3,
       {M(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke)}},
      {"ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler",
       text(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::iid), "b99369f3-9b11-47b5-bc6f-8e7895fcea17", 3,
       {M(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke)}},
      {"ICoreWebView2ExecuteScriptCompletedHandler", text(ICoreWebView2ExecuteScriptCompletedHandler::iid),
       "49511172-cc67-4bca-9923-137112f4c4cc", 3, {M(ICoreWebView2ExecuteScriptCompletedHandler, Invoke)}},
      {"ICoreWebView2CallDevToolsProtocolMethodCompletedHandler",
       text(ICoreWebView2CallDevToolsProtocolMethodCompletedHandler::iid), "5c4889f0-5ef6-4c5a-952c-d8f1b92d0574", 3,
       {M(ICoreWebView2CallDevToolsProtocolMethodCompletedHandler, Invoke)}},
      {"ICoreWebView2WebResourceRequestedEventHandler", text(ICoreWebView2WebResourceRequestedEventHandler::iid),
       "ab00b74c-15f1-4646-80e8-e76341d25d71", 3, {M(ICoreWebView2WebResourceRequestedEventHandler, Invoke)}},
      {"ICoreWebView2WebMessageReceivedEventHandler", text(ICoreWebView2WebMessageReceivedEventHandler::iid),
       "57213f19-00e6-49fa-8e07-898ea01ecbd2", 3, {M(ICoreWebView2WebMessageReceivedEventHandler, Invoke)}},
      {"ICoreWebView2NavigationStartingEventHandler", text(ICoreWebView2NavigationStartingEventHandler::iid),
       "9adbe429-f36d-432b-9ddc-f8881fbd76e3", 3, {M(ICoreWebView2NavigationStartingEventHandler, Invoke)}},
      {"ICoreWebView2ContentLoadingEventHandler", text(ICoreWebView2ContentLoadingEventHandler::iid),
       "364471e7-f2be-4910-bdba-d72077d51c4b", 3, {M(ICoreWebView2ContentLoadingEventHandler, Invoke)}},
      {"ICoreWebView2NavigationCompletedEventHandler", text(ICoreWebView2NavigationCompletedEventHandler::iid),
       "d33a35bf-1c49-4f98-93ab-006e0533fe1c", 3, {M(ICoreWebView2NavigationCompletedEventHandler, Invoke)}},
      {"ICoreWebView2ProcessFailedEventHandler", text(ICoreWebView2ProcessFailedEventHandler::iid),
       "79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1", 3, {M(ICoreWebView2ProcessFailedEventHandler, Invoke)}},
      {"ICoreWebView2NewWindowRequestedEventHandler", text(ICoreWebView2NewWindowRequestedEventHandler::iid),
       "d4c185fe-c81c-4989-97af-2d3fa7ab5651", 3, {M(ICoreWebView2NewWindowRequestedEventHandler, Invoke)}},
      {"ICoreWebView2PermissionRequestedEventHandler", text(ICoreWebView2PermissionRequestedEventHandler::iid),
       "15e1c6a3-c72a-4df3-91d7-d097fbec6bfd", 3, {M(ICoreWebView2PermissionRequestedEventHandler, Invoke)}},
      {"ICoreWebView2DownloadStartingEventHandler", text(ICoreWebView2DownloadStartingEventHandler::iid),
       "efedc989-c396-41ca-83f7-07f845a55724", 3, {M(ICoreWebView2DownloadStartingEventHandler, Invoke)}},
      {"ICoreWebView2ContainsFullScreenElementChangedEventHandler",
       text(ICoreWebView2ContainsFullScreenElementChangedEventHandler::iid), "e45d98b1-afef-45be-8baf-6c7728867f73", 3,
       {M(ICoreWebView2ContainsFullScreenElementChangedEventHandler, Invoke)}},
      {"ICoreWebView2WindowCloseRequestedEventHandler", text(ICoreWebView2WindowCloseRequestedEventHandler::iid),
       "5c19e9e0-092f-486b-affa-ca8231913039", 3, {M(ICoreWebView2WindowCloseRequestedEventHandler, Invoke)}},
      {"ICoreWebView2AcceleratorKeyPressedEventHandler", text(ICoreWebView2AcceleratorKeyPressedEventHandler::iid),
       "b29c7e28-fa79-41a8-8e44-65811c76dcb2", 3, {M(ICoreWebView2AcceleratorKeyPressedEventHandler, Invoke)}},
  };
}

#undef M

// Goes through the rows and compares identifier and slots. The EXPECT macros do not stop at a
// mismatch, so one run lists all of them.
TEST(WebView2Declarations, IdentifiersAndMethodPlacesAreMicrosofts) {
  // The vector is a temporary, but the range-based for keeps it alive until the loop ends, so the
  // reference to each entry stays valid.
  for (const Interface& entry : interfaces()) {
    // A wrong identifier would not show in the types or the slots: QueryInterface would be asked
    // for another interface than the one whose methods are then called.
    EXPECT_EQ(entry.declared_iid, entry.iid) << entry.name;
    // An extra method in the header makes this loop report every entry after it, and the
    // interfaces derived from that one too, so the first failure printed is the place to look. Two
    // methods that changed places give just two failures.
    for (std::size_t i = 0; i < entry.methods.size(); ++i) {
      // For example, NavigateWithWebResourceRequest is entry 2 of ICoreWebView2_2 and must be in
      // slot 61 + 2 = 63. The index is cast because slots are signed and std::size_t is not, which
      // keeps the sum and the comparison signed.
      EXPECT_EQ(entry.methods[i].declared, entry.first + static_cast<std::ptrdiff_t>(i))
          << entry.name << "::" << entry.methods[i].name;
    }
  }
}

}  // namespace
}  // namespace lumaro::window_shell::webview2
