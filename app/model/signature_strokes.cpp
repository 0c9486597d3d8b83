/*
 * Rasterises pad strokes into a cropped RGBA signature. render_signature gathers points until an
 * empty PadPoint ends the stroke, then paints each consecutive pair as a thick segment. It then
 * scans for the bounding box of non-transparent pixels and copies that box out.
 */
#include "app/model/signature_strokes.hpp"

#include <algorithm>
#include <cmath>

namespace paperwren {

namespace {

constexpr double HALF_WIDTH = 2.0;

// Paints every pixel whose centre lies within the half width of the segment: round caps at
// both ends make the joints between consecutive segments round as well.
void paint_segment(RasterImage& image, std::pair<int, int> a, std::pair<int, int> b) {
  // Pad coordinates name pixels; adding 0.5 puts each point at its pixel's centre, the same
  // centres that are tested below.
  const double ax = a.first + 0.5, ay = a.second + 0.5;
  const double bx = b.first + 0.5, by = b.second + 0.5;
  // Only the segment's bounding box, grown by the half width and clamped to the image, is visited.
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min(ax, bx) - HALF_WIDTH)));
  const int x1 =
      std::min(image.width() - 1, static_cast<int>(std::ceil(std::max(ax, bx) + HALF_WIDTH)));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min(ay, by) - HALF_WIDTH)));
  const int y1 =
      std::min(image.height() - 1, static_cast<int>(std::ceil(std::max(ay, by) + HALF_WIDTH)));
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // t projects the pixel centre onto the segment, clamped to its ends. Two equal consecutive
      // points give a zero-length segment, which paints a dot of radius 2.
      const double t =
          len2 == 0 ? 0 : std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0);
      const double qx = ax + t * dx - px, qy = ay + t * dy - py;
      if (qx * qx + qy * qy <= HALF_WIDTH * HALF_WIDTH) {
        uint8_t* p = image.pixel(x, y);
        p[0] = p[1] = p[2] = 0;
        p[3] = 255;
      }
    }
  }
}

}  // namespace

std::optional<RasterImage> render_signature(const std::vector<PadPoint>& points, int width,
                                            int height) {
  RasterImage image(width, height, RasterImage::Format::rgba, 255, 255, 255, 0);
  std::vector<std::pair<int, int>> current;
  auto flush = [&] {
    for (size_t i = 1; i < current.size(); ++i) paint_segment(image, current[i - 1], current[i]);
    current.clear();
  };
  for (const auto& p : points) {
    if (p) {
      current.push_back(*p);
    } else {
      flush();
    }
  }
  flush();

  int left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (image.pixel(x, y)[3] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // right is still -1 only when no pixel was painted.
  if (right < 0) return std::nullopt;
  RasterImage cropped(right - left + 1, bottom - top + 1, RasterImage::Format::rgba);
  for (int y = top; y <= bottom; ++y) {
    // Copies stride() bytes, one full cropped row, starting at the painted box's left edge.
    std::copy_n(image.pixel(left, y), cropped.stride(), cropped.row(y - top));
  }
  return cropped;
}

}  // namespace paperwren
