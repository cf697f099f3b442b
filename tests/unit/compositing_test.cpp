/*
 * Checks two choices about GPU use: whether a renderer's name calls for software or hardware
 * compositing, and which engine versions may switch to the GPU for fullscreen.
 */
#include "window_shell/compositing.h"

#include <gtest/gtest.h>

#include <string_view>

#include "enum_printers.h"

namespace lumaro::window_shell {
namespace {

// Names match in either case and anywhere in the text, so llvmpipe is found inside the zink row.
// "LLVM" alone must not match, since the AMD driver names it too. A blank name means software, an
// unknown one hardware.
TEST(Compositing, SoftwareRasterisersTakeTheNonAcceleratedPath) {
  struct Case {
    std::string_view renderer;
    Compositing expected;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::Software},
      {"softpipe", Compositing::Software},
      {"Software Rasterizer", Compositing::Software},
      {"Mesa X11 swrast", Compositing::Software},
      {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", Compositing::Software},
      {"Google SwiftShader", Compositing::Software},
      {"D3D12 (Microsoft Basic Render Driver)", Compositing::Software},
      {"GDI Generic", Compositing::Software},
      {"LLVMPIPE (LLVM 17.0.6, 128 bits)", Compositing::Software},
      // No GL at all: nothing to accelerate with.
      {"", Compositing::Software},
      {"  ", Compositing::Software},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Compositing::Hardware},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.54, 6.1.0-18-amd64)", Compositing::Hardware},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", Compositing::Hardware},
      {"Mali-G52 (Panfrost)", Compositing::Hardware},
      {"virgl (NVIDIA GeForce GTX 1080)", Compositing::Hardware},
      {"an unknown GPU", Compositing::Hardware},
  };
  for (const auto& [renderer, expected] : cases) {
    // Quoted so that the empty and the blank renderer can be told apart in a failure.
    EXPECT_EQ(compositing_for_renderer(renderer), expected) << '"' << renderer << '"';
  }
}

// The limit lies between 2.52 and 2.54. Version 3.0 guards against comparing the minor number
// alone, as its 0 is below 54.
TEST(SwitchesToGpuForFullscreen, OnlyEnginesThatSurviveAPolicyChangeWhileAVideoPlays) {
  EXPECT_TRUE(switches_to_gpu_for_fullscreen(2, 50));
  EXPECT_TRUE(switches_to_gpu_for_fullscreen(2, 52));
  EXPECT_FALSE(switches_to_gpu_for_fullscreen(2, 54));
  EXPECT_FALSE(switches_to_gpu_for_fullscreen(2, 56));
  EXPECT_FALSE(switches_to_gpu_for_fullscreen(3, 0));
}

}  // namespace
}  // namespace lumaro::window_shell
