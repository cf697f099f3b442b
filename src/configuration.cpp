#include "configuration.h"

#include <array>

namespace lumaro {
namespace {

struct Directive {
  std::string_view name;
  std::string_view sources;
};

// The bridge rides on the engine's script-message channel, which needs no
// network source; "ipc:" stays for the Windows transport.
constexpr std::array kPolicy{
    Directive{"default-src", "'self'"},
    Directive{"script-src", "'self'"},
    Directive{"style-src", "'self' 'unsafe-inline'"},
    Directive{"connect-src", "'self' ipc: https: http:"},
};

shell::WindowSettings splash_window() {
  shell::WindowSettings splash;
  splash.label = "splash";
  splash.url = std::string(shell::kBundleOrigin) + "/index.html";
  splash.title = std::string(kProductName);
  splash.inner_size = {460, 460};
  splash.centered = true;
  splash.visible = true;
  splash.focus = true;
  splash.decorated = false;
  splash.resizable = false;
  splash.background = kBrandBackground;
  splash.browser_arguments = std::string(kBrowserArguments);
  // A logo and a turning spinner, possibly for minutes on machines without
  // a GPU: software compositing paints in half the time, with a fifth of the
  // CPU and two thirds of the memory (bench/, under Xvfb).
  splash.compositing = shell::Compositing::Software;
  return splash;
}

}  // namespace

std::string content_policy() {
  std::string policy;
  for (const Directive& directive : kPolicy) {
    if (!policy.empty()) policy += "; ";
    policy += std::string(directive.name) + " " + std::string(directive.sources);
  }
  return policy;
}

shell::Config construct_configuration() {
  shell::Config config;
  config.app = {std::string(kProductName), "1.0.0", std::string(kIdentifier),
                "Lumaro - IPTV Player", "lumaro"};
  config.windows = {splash_window()};
  config.security = {content_policy(), true, true};
  config.capabilities = {{
      "splash",
      {"splash"},
      /*local_content_only=*/true,
      {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
       "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
       "core:tray:default"},
  }};
  config.bundle = &built_in_page_bundle();
  config.window_icon = default_window_icon();
  return config;
}

}  // namespace lumaro
