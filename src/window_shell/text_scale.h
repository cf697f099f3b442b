#pragma once
// The desktop's text scaling (GNOME's Large Text, Xft.dpi, GDK_DPI_SCALE)
// raises the font resolution above 96 DPI, and WebKitGTK zooms every page by
// that resolution / 96. A window of fixed size has a page laid out for
// exactly its size; this zoom level cancels the desktop's zoom there.
#include <cmath>

namespace lumaro::window_shell {

constexpr double kUnscaledFontDpi = 96.0;

// `font_dpi` as GDK reports it: not positive when the desktop sets none.
inline double zoom_cancelling_text_scale(double font_dpi) {
  if (!std::isfinite(font_dpi) || font_dpi <= 0) return 1.0;
  return kUnscaledFontDpi / font_dpi;
}

}  // namespace lumaro::window_shell
