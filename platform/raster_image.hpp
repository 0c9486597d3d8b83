#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace paperwren {

// An RGB or RGBA image that owns its pixels, rows top to bottom, no padding.
class RasterImage {
 public:
  enum class Format { rgb, rgba };

  RasterImage() = default;
  RasterImage(int width, int height, Format format);
  // A new image filled with one colour (alpha ignored for RGB images).
  RasterImage(int width, int height, Format format, uint8_t r, uint8_t g, uint8_t b,
              uint8_t a = 255);

  int width() const { return width_; }
  int height() const { return height_; }
  Format format() const { return format_; }
  int channels() const { return format_ == Format::rgba ? 4 : 3; }
  size_t stride() const { return static_cast<size_t>(width_) * channels(); }
  bool empty() const { return width_ == 0 || height_ == 0; }

  uint8_t* data() { return pixels_.data(); }
  const uint8_t* data() const { return pixels_.data(); }
  uint8_t* row(int y) { return pixels_.data() + stride() * y; }
  const uint8_t* row(int y) const { return pixels_.data() + stride() * y; }
  uint8_t* pixel(int x, int y) { return row(y) + static_cast<size_t>(x) * channels(); }
  const uint8_t* pixel(int x, int y) const { return row(y) + static_cast<size_t>(x) * channels(); }

  RasterImage to_rgb() const;
  RasterImage to_rgba() const;

  friend bool operator==(const RasterImage&, const RasterImage&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  Format format_ = Format::rgb;
  std::vector<uint8_t> pixels_;
};

}  // namespace paperwren
