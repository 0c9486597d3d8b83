#pragma once

namespace paperwren {

// An RGB colour with components from 0 to 1, as PDF colour operators take it.
struct RgbColor {
  double r = 0;
  double g = 0;
  double b = 0;
  friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

}  // namespace paperwren
