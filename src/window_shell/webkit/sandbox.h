#pragma once
// The engine's own bubblewrap sandbox for every web process.
#include <webkit2/webkit2.h>

#include <string>

#include "window_shell/outcome.h"

namespace lumaro::window_shell::webkit {

// At start, before any window: a trial run of bubblewrap. Answers whether
// pages run in the sandbox (true), or without it where user namespaces are
// missing or denied (false; one line on standard error says so), or fails
// with bubblewrap's complaint when it fails for any other reason.
Outcome<bool> check_sandbox();

// Before the first web process.
void enable_sandbox(WebKitWebContext* context);

// What the user is told when pages run without the sandbox.
inline constexpr const char* kNoSandboxNotice = "Web pages run without the sandbox on this system";

}  // namespace lumaro::window_shell::webkit
