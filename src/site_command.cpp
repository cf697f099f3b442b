#include "site_command.h"

#include "configuration.h"
#include "load_supervisor.h"
#include "platform/platform.h"
#include "window_shell/url.h"

namespace lumaro {

window_shell::WindowSettings site_window(std::string url) {
  window_shell::WindowSettings site;
  site.label = std::string(kSiteLabel);
  site.url = std::move(url);
  site.title = std::string(kProductName);
  site.inner_size = {1280, 800};
  site.min_inner_size = window_shell::Size{960, 600};
  site.centered = true;
  site.visible = false;  // shown by the reveal once the site has loaded
  // The first load is reloaded unseen: the player must not open its stream
  // there too (IPTV accounts often admit one connection at a time).
  site.starts_held = true;
  site.decorated = true;
  site.resizable = true;
  site.browser_arguments = std::string(kBrowserArguments);
  // The player plays live video: let the engine use the GPU where one exists.
  site.compositing = window_shell::Compositing::Hardware;
  // Fullscreen with a way out, reload, zoom, back and close by the keys.
  site.viewer_controls = true;
  return site;
}

Result open_site(const window_shell::AppHandle& app, const window_shell::Payload& payload) {
  // The argument is read first, so a bad one is reported even when the site
  // window exists already.
  auto url = window_shell::read_string_argument(payload, kOpenSite, "url");
  if (!url) return Result::failure(url.error());
  if (app.window(kSiteLabel)) return Done{};

  auto address = window_shell::parse_url(*url);
  if (!address) return Result::failure(address.error());

  auto window = app.build_window(site_window(address->href()));
  if (!window) return Result::failure(window.error());

  // The loop answers once it has created the window.
  const auto handle = window->native_handle();
  constexpr window_shell::Rgba kWhite{0xff, 0xff, 0xff, 0xff};
  platform::tint_title_bar(*window, handle, {kBrandColour, kWhite, kBrandColour});
  start_reveal_watchdog(app);
  return Done{};
}

window_shell::WindowSettings finder_window() {
  window_shell::WindowSettings finder;
  finder.label = std::string(kFinderLabel);
  finder.url = std::string(window_shell::kBundleOrigin) + "/index.html?failover";
  finder.title = std::string(kProductName);
  finder.inner_size = {460, 460};
  finder.visible = false;
  finder.focus = false;
  finder.decorated = false;
  finder.resizable = false;
  finder.background = kBrandColour;
  finder.browser_arguments = std::string(kBrowserArguments);
  finder.compositing = window_shell::Compositing::Software;
  finder.keeps_app_running = false;
  return finder;
}

namespace {

// On the event-loop thread: the finder's hand-off. Discovery ends with it,
// so the finder goes whatever it found.
void move_site(const window_shell::AppHandle& app, window_shell::MirrorFailover& failover,
               const window_shell::Payload& payload) {
  if (auto url = window_shell::read_string_argument(payload, kOpenSite, "url")) {
    if (auto destination = failover.on_found(*url)) {
      if (auto site = app.window(kSiteLabel)) site->relocate(std::move(*destination));
    }
  }
  if (auto finder = app.window(kFinderLabel)) finder->request_close();
}

}  // namespace

window_shell::CommandHandler command_handler(std::shared_ptr<window_shell::MirrorFailover> failover) {
  return [failover = std::move(failover)](const window_shell::AppHandle& app,
                                          window_shell::Invocation& invocation) {
    if (invocation.command() != kOpenSite) return false;
    if (invocation.window_label() == kFinderLabel) {
      move_site(app, *failover, invocation.payload());
      invocation.resolve(nullptr);
      return true;
    }
    // The splash's hand-off: the mirror the player will be at.
    if (!app.window(kSiteLabel)) {
      if (auto url = window_shell::read_string_argument(invocation.payload(), kOpenSite, "url")) {
        failover->watch(*url);
      }
    }
    return handle_command(app, invocation);
  };
}

bool handle_command(const window_shell::AppHandle& app, window_shell::Invocation& invocation) {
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
