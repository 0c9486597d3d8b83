#include "app/ui_scale.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace paperwren {

double ui_scale(tk::Interp& tk) {
  double points_to_pixels = 96.0 / 72.0;
  try {
    points_to_pixels = std::stod(tk.call({"tk", "scaling"}));
  } catch (const std::exception&) {
    // Tk always answers; should it not, the layout keeps its plain size.
  }
  const double factor = std::round(points_to_pixels * 72.0 / 96.0 * 4.0) / 4.0;
  return std::clamp(factor, 1.0, 4.0);
}

int scaled(tk::Interp& tk, int pixels) {
  return static_cast<int>(std::lround(pixels * ui_scale(tk)));
}

}  // namespace paperwren
