#include "window_shell/text_scale.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumaro::window_shell {
namespace {

TEST(TextScale, ZoomCancelsTheFontResolutionOverUnscaled) {
  struct Case {
    double dpi, zoom;
  };
  const Case cases[] = {
      {96, 1.0},        // no text scaling
      {120, 0.8},       // GNOME's Large Text, 1.25
      {192, 0.5},       // GDK_DPI_SCALE=2, Xft.dpi: 192
      {72, 96.0 / 72},  // smaller text than usual
      {-1, 1.0},        // GDK: no resolution set
      {0, 1.0},
      {std::numeric_limits<double>::quiet_NaN(), 1.0},
      {std::numeric_limits<double>::infinity(), 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(zoom_cancelling_text_scale(c.dpi), c.zoom) << c.dpi;
  }
}

}  // namespace
}  // namespace lumaro::window_shell
