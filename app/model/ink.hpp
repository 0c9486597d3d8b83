#pragma once

#include <cstddef>
#include <vector>

#include "platform/geometry.hpp"

namespace paperwren {

// Two passes of Chaikin corner cutting; fewer than three points come back unchanged.
std::vector<PagePoint> _smooth_points(const std::vector<PagePoint>& points);

}  // namespace paperwren
