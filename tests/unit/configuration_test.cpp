#include <algorithm>

#include <gtest/gtest.h>

#include "configuration.h"
#include "load_supervisor.h"
#include "site_command.h"

namespace lumaro {
namespace {

TEST(Configuration, ContentPolicyString) {
  EXPECT_EQ(content_policy(),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "connect-src 'self' ipc: https: http:");
}

TEST(Configuration, IdentitySplashWindowAndGrants) {
  const window_shell::Config config = construct_configuration(built_in_page_bundle());
  EXPECT_EQ(config.app.product_name, "Lumaro");
  EXPECT_EQ(config.app.version, "1.0.0");
  EXPECT_EQ(config.app.identifier, "com.lumaro.desktop");
  ASSERT_EQ(config.windows.size(), 1u);
  const window_shell::WindowSettings& splash = config.windows[0];
  EXPECT_EQ(splash.label, "splash");
  EXPECT_EQ(splash.url, "lumaro://localhost/index.html");
  EXPECT_EQ(splash.title, "Lumaro");
  EXPECT_EQ(splash.inner_size.width, 460);
  EXPECT_EQ(splash.inner_size.height, 460);
  EXPECT_TRUE(splash.centered && splash.visible && splash.focus);
  EXPECT_FALSE(splash.decorated || splash.resizable);
  EXPECT_TRUE(splash.closes_on_escape) << "a frameless window needs a way out";
  ASSERT_TRUE(splash.background);
  EXPECT_EQ(splash.background->red, 2);
  EXPECT_EQ(splash.background->green, 31);
  EXPECT_EQ(splash.background->blue, 6);
  EXPECT_EQ(splash.background->alpha, 255);
  EXPECT_EQ(splash.browser_arguments.size(), 133u);
  // The native first frame draws the bundle's own logo, as large as the page
  // does; a build that cannot read the bundle (Windows, for now) has none.
  const auto logo = bundle_file(built_in_page_bundle(), "/logo.svg");
  ASSERT_EQ(splash.cover.has_value(), logo.has_value());
  if (logo) {
    EXPECT_EQ(splash.cover->svg, *logo);
    EXPECT_EQ(splash.cover->image_size, 200);
  }
  // One profile, one set of browser arguments: the site window's are the same.
  EXPECT_EQ(site_window("http://a.test/").browser_arguments, splash.browser_arguments);
  EXPECT_EQ(config.window_icon.size(), 32u * 32 * 4);
  ASSERT_EQ(config.capabilities.size(), 1u);
  EXPECT_EQ(config.capabilities[0].windows, std::vector<std::string>{"splash"});
  EXPECT_TRUE(config.capabilities[0].local_content_only);
  EXPECT_EQ(config.capabilities[0].permissions.size(), 9u);
}

TEST(Configuration, ServesTheGivenBundleWithTheContentPolicy) {
  const window_shell::Config config = construct_configuration(built_in_page_bundle());
  const auto document = config.serve_bundle("lumaro://localhost/index.html", "lumaro://localhost");
  EXPECT_EQ(document.status, 200);
  const auto policy = std::find_if(document.headers.begin(), document.headers.end(),
                                   [](const auto& header) { return header.first == "Content-Security-Policy"; });
  ASSERT_NE(policy, document.headers.end());
  // The configured policy, extended with the bundle's script digests and the
  // document's style nonce.
  EXPECT_TRUE(policy->second.starts_with("default-src 'self'; script-src 'self' 'sha256-"))
      << policy->second;
  EXPECT_NE(policy->second.find("style-src 'self' 'unsafe-inline' 'nonce-"), std::string::npos);
}

TEST(Configuration, WindowIconIsTheBrandField) {
  auto icon = default_window_icon();
  // The top-left corner is the brand background, fully opaque.
  EXPECT_EQ(icon[0], 0x02);
  EXPECT_EQ(icon[1], 0x1f);
  EXPECT_EQ(icon[2], 0x06);
  EXPECT_EQ(icon[3], 0xff);
}

}  // namespace
}  // namespace lumaro
