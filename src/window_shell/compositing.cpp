/*
 * Picks the compositing mode by searching a GL renderer name for known software rasterisers; a
 * non-blank name that contains none of them gets Hardware.
 */
#include "window_shell/compositing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace lumaro::window_shell {
namespace {

// Renderer names, lower-cased, that rasterise on the CPU.
constexpr std::array kSoftwareRenderers{
    std::string_view("llvmpipe"),     std::string_view("softpipe"),
    std::string_view("swrast"),       std::string_view("software rasterizer"),
    std::string_view("swiftshader"),  std::string_view("lavapipe"),
    std::string_view("basic render"), std::string_view("gdi generic"),
};

}  // namespace

Compositing compositing_for_renderer(std::string_view gl_renderer) {
  std::string name(gl_renderer);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A blank name matches no table entry, so without this test it would end as Hardware.
  if (name.find_first_not_of(" \t") == std::string::npos) return Compositing::Software;
  // Matches anywhere in the name, so "Mesa llvmpipe" counts as software.
  const bool software = std::any_of(kSoftwareRenderers.begin(), kSoftwareRenderers.end(),
                                    [&](std::string_view soft) { return name.find(soft) != std::string::npos; });
  return software ? Compositing::Software : Compositing::Hardware;
}

}  // namespace lumaro::window_shell
