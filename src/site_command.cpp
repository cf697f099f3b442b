#include "site_command.h"

#include "configuration.h"
#include "load_supervisor.h"
#include "platform/platform.h"
#include "shell/url.h"

namespace lumaro {

shell::WindowSettings site_window(std::string url) {
  shell::WindowSettings site;
  site.label = std::string(kSiteLabel);
  site.url = std::move(url);
  site.title = std::string(kProductName);
  site.inner_size = {1280, 800};
  site.min_inner_size = shell::Size{960, 600};
  site.centered = true;
  site.visible = false;  // shown by the reveal once the site has loaded
  site.decorated = true;
  site.resizable = true;
  site.browser_arguments = std::string(kBrowserArguments);
  // The player plays live video: let the engine use the GPU where one exists.
  site.compositing = shell::Compositing::Hardware;
  return site;
}

Result open_site(const shell::AppHandle& app, const shell::Payload& payload) {
  // The argument is read first, so a bad one is reported even when the site
  // window exists already.
  auto url = shell::read_string_argument(payload, kOpenSite, "url");
  if (!url) return Result::failure(url.error());
  if (app.window(kSiteLabel)) return Done{};

  auto address = shell::parse_url(*url);
  if (!address) return Result::failure(address.error());

  auto window = app.build_window(site_window(address->href()));
  if (!window) return Result::failure(window.error());

  if (auto handle = window->native_handle()) platform::tint_title_bar(*window, *handle);
  start_reveal_watchdog(app);
  return Done{};
}

bool handle_command(const shell::AppHandle& app, shell::Invocation& invocation) {
  if (invocation.command() != kOpenSite) return false;
  app.spawn([app, invocation]() mutable {
    if (auto done = open_site(app, invocation.payload())) {
      invocation.resolve(nullptr);
    } else {
      invocation.reject(done.error());
    }
  });
  return true;
}

}  // namespace lumaro
