#include "app/model/view_math.hpp"

#include <algorithm>
#include <cmath>

namespace paperwren::view {

double clamp_zoom(double z) { return std::max(MIN_ZOOM, std::min(MAX_ZOOM, z)); }

std::string zoom_label(double zoom) {
  // nearbyint rounds in the current mode, which is to nearest with ties to even.
  return std::to_string(static_cast<long long>(std::nearbyint(zoom * 100))) + "%";
}

int scaled_pixels(double points, double scale) {
  return static_cast<int>(std::ceil(points * scale));
}

double bounded_scale(double width, double height, double wanted, double budget) {
  auto pixels = [&](double s) {
    return static_cast<double>(scaled_pixels(width, s)) * scaled_pixels(height, s);
  };
  if (pixels(wanted) <= budget) return wanted;
  double scale = std::sqrt(budget / (width * height));
  // Rounding each side up can overshoot by a row and a column; step down until it fits.
  while (scale > 0 && pixels(scale) > budget) scale *= 0.999;
  return scale;
}

double fit_width_zoom(double page_width, int canvas_width) {
  const int available = std::max(FIT_MIN_AVAILABLE, canvas_width - FIT_ALLOWANCE);
  return available / page_width;
}

double fit_page_zoom(double page_width, double page_height, int canvas_width, int canvas_height) {
  const int aw = std::max(FIT_MIN_AVAILABLE, canvas_width - FIT_ALLOWANCE);
  const int ah = std::max(FIT_MIN_AVAILABLE, canvas_height - FIT_ALLOWANCE);
  return std::min(aw / page_width, ah / page_height);
}

int wheel_units(int button, int delta) {
  if (button == 4) return -1;
  if (button == 5) return 1;
  const int units = -(delta / WHEEL_UNIT);  // integer division truncates toward zero
  if (units != 0) return units;
  return delta > 0 ? -1 : 1;
}

std::vector<double> thumbnail_scales(const std::vector<PageSize>& pages, double density) {
  std::vector<double> scales;
  scales.reserve(pages.size());
  for (const auto& p : pages) {
    scales.push_back(bounded_scale(p.width, p.height, THUMB_SCALE * density,
                                   THUMB_PIXEL_BUDGET * density * density));
  }
  auto total_at = [&](double shrink) {
    double total = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
      total += static_cast<double>(scaled_pixels(pages[i].width, scales[i] * shrink)) *
               scaled_pixels(pages[i].height, scales[i] * shrink);
    }
    return total;
  };
  const double total = total_at(1.0);
  if (total <= STRIP_PIXEL_BUDGET) return scales;
  // Shrink every thumbnail alike, so the strip keeps its proportions.
  double shrink = std::sqrt(STRIP_PIXEL_BUDGET / total);
  while (shrink > 0 && total_at(shrink) > STRIP_PIXEL_BUDGET) shrink *= 0.99;
  for (auto& s : scales) s *= shrink;
  return scales;
}

}  // namespace paperwren::view
