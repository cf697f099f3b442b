#pragma once
// The fixed configuration: identity, the splash window, the content policy
// of the bundle's documents, the grants and the icon. Built into the
// program; nothing is read from outside.
#include <cstdint>
#include <span>
#include <string_view>

#include "page_bundle.h"
#include "window_shell/application.h"

namespace lumaro {

inline constexpr std::string_view kProductName = "Lumaro";
inline constexpr std::string_view kIdentifier = "com.lumaro.desktop";

// The Windows engine takes these once per profile; both windows share the
// profile, so both pass the same text.
inline constexpr std::string_view kBrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,HttpsUpgrades,"
    "AutoupgradeMixedContent --allow-running-insecure-content";

inline constexpr std::string_view kSplashLabel = "splash";
inline constexpr std::string_view kSiteLabel = "main";

// The brand's dark green, #021F06: the splash page's field, the splash
// window's background and the site window's title bar.
inline constexpr window_shell::Rgba kBrandColour{0x02, 0x1f, 0x06, 0xff};

std::string content_policy();

// 32 x 32 RGBA rows, top to bottom (generated from icons/32x32.png).
std::span<const std::uint8_t> default_window_icon();

// `bundle` holds the pages that the bundle scheme serves.
window_shell::Config construct_configuration(const PageBundle& bundle);

}  // namespace lumaro
