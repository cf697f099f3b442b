#pragma once
// The backend's own page scripts, embedded at build time from the files
// beside this one.
#include <string_view>

namespace lumaro::window_shell::webview2 {

// bridge_transport.js: placeholders __BRIDGE_HANDLER__ and __BRIDGE_SCRIPT__.
std::string_view bridge_transport_script();

}  // namespace lumaro::window_shell::webview2
