#pragma once

namespace paperwren {

// A point in page coordinates: points from the top-left corner of the shown page, y downward.
struct PagePoint {
  double x = 0;
  double y = 0;
};

// Two opposite corners of a rectangle in page coordinates, in drag order.
struct PageRect {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

}  // namespace paperwren
