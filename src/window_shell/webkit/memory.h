#pragma once
// The memory limit of every web process, through the engine's own memory
// pressure settings: over it, the engine ends the process and the window
// reports a dead web process.
#include <webkit2/webkit2.h>

#include "window_shell/webkit/gobject_ptr.h"

namespace lumaro::window_shell::webkit {

using MemoryPressureSettings = BoxedPtr<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>;

MemoryPressureSettings web_process_memory_settings();

}  // namespace lumaro::window_shell::webkit
