#pragma once

#include <cstddef>
#include <vector>

namespace paperwren {

// A point in page coordinates: points from the top-left of the page as shown, y downward.
struct PagePoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const PagePoint&, const PagePoint&) = default;
};

// Two passes of Chaikin corner cutting; fewer than three points come back unchanged.
std::vector<PagePoint> _smooth_points(const std::vector<PagePoint>& points);

}  // namespace paperwren
