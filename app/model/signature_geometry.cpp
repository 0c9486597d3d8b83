#include "app/model/signature_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace paperwren {

namespace {
constexpr double DEFAULT_WIDTH = 180;
constexpr double MINIMUM_WIDTH = 90;
// A release closer than this to the press counts as a click: the default width applies.
constexpr double CLICK_SLOP = 12;
}  // namespace

double signature_ghost_width(double start_x, double x) {
  const double dx = std::abs(x - start_x);
  return dx == 0 ? DEFAULT_WIDTH : std::max(MINIMUM_WIDTH, dx);
}

SignaturePlacement signature_placement(double start_x, double x, double y, double ratio) {
  const double dx = std::abs(x - start_x);
  const double width = dx > CLICK_SLOP ? std::max(MINIMUM_WIDTH, dx) : DEFAULT_WIDTH;
  return {x - width / 2, y - width * ratio / 2, width};
}

}  // namespace paperwren
