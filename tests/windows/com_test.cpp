// The backend's COM boundary (webview2/com.h): what a handler hands back to
// the runtime when the C++ behind it fails, and that it is counted.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "window_shell/webview2/com.h"
#include "window_shell/webview2/webview2.h"

namespace lumaro::window_shell::webview2 {
namespace {

// The runtime's frames know nothing of C++ exceptions: none may leave
// Invoke, whatever the call throws.
TEST(WebView2Handlers, AnExceptionBecomesAnErrorResultAtTheBoundary) {
  const struct {
    HRESULT (*call)();
    HRESULT returned;
  } cases[] = {
      {[]() -> HRESULT { return S_OK; }, S_OK},
      {[]() -> HRESULT { return E_ABORT; }, E_ABORT},
      {[]() -> HRESULT { throw std::runtime_error("the shell failed"); }, E_UNEXPECTED},
      {[]() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY},
      {[]() -> HRESULT { throw 42; }, E_UNEXPECTED},
  };
  for (const auto& row : cases) {
    auto handler = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
        [call = row.call](HRESULT, LPCWSTR) { return call(); });
    EXPECT_EQ(handler->Invoke(S_OK, L"null"), row.returned);
  }
}

TEST(WebView2Handlers, AreCountedAndAnswerForTheirInterfaceAlone) {
  auto handler = make_handler<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
      [](ICoreWebView2*, IUnknown*) { return S_OK; });
  EXPECT_TRUE(handler.as<ICoreWebView2ContainsFullScreenElementChangedEventHandler>());
  EXPECT_FALSE(handler.as<ICoreWebView2AcceleratorKeyPressedEventHandler>());
  IUnknown* unknown = nullptr;
  ASSERT_EQ(handler->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown->Release(), 1u);  // the test's own reference is left
}

}  // namespace
}  // namespace lumaro::window_shell::webview2
