#pragma once
// Password prompts of pages: only for the page's own origin (or a proxy),
// in a dialog that names the server as the address bar would.
#include <webkit2/webkit2.h>

namespace lumaro::window_shell::webkit {

// The view's "authenticate" handler: always answers, with a dialog or a
// cancel, so the engine's own dialog never shows.
gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer);

}  // namespace lumaro::window_shell::webkit
