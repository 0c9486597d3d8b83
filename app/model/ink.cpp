/*
 * Smooths a drawn stroke by cutting its corners.
 */
#include "app/model/ink.hpp"

namespace paperwren {

std::vector<PagePoint> _smooth_points(const std::vector<PagePoint>& points) {
  if (points.size() < 3) return points;
  std::vector<PagePoint> pts = points;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<PagePoint> out;
    out.reserve(pts.size() * 2);
    out.push_back(pts.front());
    // Each segment a-b gives the points at its quarter and three-quarter marks, and both ends are
    // kept, so n points become 2n in each pass: 3 points become 6, then 12.
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const PagePoint& a = pts[i];
      const PagePoint& b = pts[i + 1];
      out.push_back({0.75 * a.x + 0.25 * b.x, 0.75 * a.y + 0.25 * b.y});
      out.push_back({0.25 * a.x + 0.75 * b.x, 0.25 * a.y + 0.75 * b.y});
    }
    out.push_back(pts.back());
    pts = std::move(out);
  }
  return pts;
}

}  // namespace paperwren
