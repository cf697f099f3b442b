#include "configuration.h"

#include <array>
#include <utility>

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

// The logo as the splash page draws it in a window narrower than 1000 CSS px
// (shell/index.html, #brand): 200 px square, centred.
constexpr int kSplashLogoSize = 200;

window_shell::WindowSettings splash_window(const PageBundle& bundle) {
  window_shell::WindowSettings splash;
  splash.label = std::string(kSplashLabel);
  splash.url = std::string(window_shell::kBundleOrigin) + "/index.html";
  splash.title = std::string(kProductName);
  splash.inner_size = {460, 460};
  splash.centered = true;
  splash.visible = true;
  splash.focus = true;
  splash.decorated = false;
  // No close button on it: a user without a network has Escape besides Alt+F4.
  splash.closes_on_escape = true;
  splash.resizable = false;
  splash.background = kBrandColour;
  splash.browser_arguments = std::string(kBrowserArguments);
  // A logo and a turning spinner, possibly for minutes on machines without
  // a GPU: software compositing paints in half the time, with a fifth of the
  // CPU and two thirds of the memory (bench/, under Xvfb).
  splash.compositing = window_shell::Compositing::Software;
  // The page's first frame, drawn by the program from the first map: the
  // web engine needs a few hundred ms more for its own.
  if (auto logo = bundle_file(bundle, "/logo.svg")) {
    splash.cover = window_shell::Cover{std::move(*logo), kSplashLogoSize};
  }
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

window_shell::Config construct_configuration(const PageBundle& bundle) {
  window_shell::Config config;
  config.app = {std::string(kProductName), "1.0.0", std::string(kIdentifier),
                "Lumaro - IPTV Player", "lumaro"};
  config.windows = {splash_window(bundle)};
  config.capabilities = {{
      std::string(kSplashLabel),
      {std::string(kSplashLabel)},
      /*local_content_only=*/true,
      {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
       "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
       "core:tray:default"},
  }};
  // Both extensions of the policy stay on: each document's nonces and the
  // bundle's script digests are added to it as it is served.
  config.serve_bundle = [&bundle, policy = content_policy()](std::string_view address,
                                                            std::string_view window_origin) {
    return serve_bundle_request(bundle, PolicySettings{policy, true, true},
                                window_shell::kBundleOrigin, address, window_origin);
  };
  config.window_icon = default_window_icon();
  return config;
}

}  // namespace lumaro
