#pragma once
// Colours as GTK's style sheets take them. Header-only: the window frame,
// which links none of the shell, formats its colours with it.
#include <charconv>
#include <string>

#include "window_shell/engine.h"

namespace lumaro::window_shell {

// "rgba(2,31,6,1.000)" in every locale: CSS wants a decimal point, and
// printf's would be a comma under a German or French one, which GTK's
// parser rejects with the whole style sheet.
inline std::string css_color(Rgba color) {
  char alpha[16];
  const auto written = std::to_chars(alpha, alpha + sizeof alpha, color.alpha / 255.0,
                                     std::chars_format::fixed, 3);
  return "rgba(" + std::to_string(color.red) + "," + std::to_string(color.green) + "," +
         std::to_string(color.blue) + "," + std::string(alpha, written.ptr) + ")";
}

}  // namespace lumaro::window_shell
