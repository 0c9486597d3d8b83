#pragma once

#include <utility>

namespace paperwren {

// A point in page coordinates: points from the top-left corner of the page as shown, y downward.
struct PagePoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const PagePoint&, const PagePoint&) = default;
};

// An affine map (x, y) -> (a x + c y + e, b x + d y + f), as in a PDF "cm" operator.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  std::pair<double, double> apply(double x, double y) const {
    return {a * x + c * y + e, b * x + d * y + f};
  }
  // This map followed by `next`.
  Matrix then(const Matrix& next) const {
    return {a * next.a + b * next.c,          a * next.b + b * next.d,
            c * next.a + d * next.c,          c * next.b + d * next.d,
            e * next.a + f * next.c + next.e, e * next.b + f * next.d + next.f};
  }
  Matrix inverse() const {
    const double det = a * d - b * c;
    return {d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
  }
  friend bool operator==(const Matrix&, const Matrix&) = default;
};

// Two opposite corners of a rectangle in page coordinates (points from the top-left corner of
// the page as shown, y downward), in drag order.
struct PageRect {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  friend bool operator==(const PageRect&, const PageRect&) = default;
};

}  // namespace paperwren
