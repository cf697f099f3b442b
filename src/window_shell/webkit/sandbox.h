#pragma once
// The engine's own bubblewrap sandbox for every web process.
#include <webkit2/webkit2.h>

namespace lumaro::window_shell::webkit {

// Before the first web process exists. Where bubblewrap cannot make its
// namespaces (unprivileged user namespaces switched off), the engine would
// abort the whole program at the first page; pages then run without the
// sandbox, and one line on standard error says so.
void enable_sandbox(WebKitWebContext* context);

}  // namespace lumaro::window_shell::webkit
