/*
 * Sizes a packed pixel buffer (stride times height) and can fill it with one colour; to_rgb and
 * to_rgba convert between three- and four-channel layouts pixel by pixel, dropping alpha or making
 * it opaque.
 */
#include "platform/raster_image.hpp"

#include <algorithm>
#include <stdexcept>

namespace paperwren {

RasterImage::RasterImage(int width, int height, Format format)
    : width_(width), height_(height), format_(format) {
  if (width < 0 || height < 0) throw std::invalid_argument("image size must not be negative");
  // A zero width or height gives an empty buffer.
  pixels_.resize(stride() * static_cast<size_t>(height));
}

RasterImage::RasterImage(int width, int height, Format format, uint8_t r, uint8_t g, uint8_t b,
                         uint8_t a)
    : RasterImage(width, height, format) {
  const uint8_t px[4] = {r, g, b, a};
  const int n = channels();
  // Copies the first channels() bytes of px into each pixel, so an RGB image ignores a: a 2x1 RGB
  // image writes at offsets 0 and 3.
  for (size_t i = 0; i < pixels_.size(); i += n) std::copy(px, px + n, pixels_.begin() + i);
}

RasterImage RasterImage::to_rgb() const {
  if (format_ == Format::rgb) return *this;
  RasterImage out(width_, height_, Format::rgb);
  const size_t count = static_cast<size_t>(width_) * height_;
  for (size_t i = 0; i < count; ++i) std::copy_n(&pixels_[i * 4], 3, &out.pixels_[i * 3]);
  return out;
}

RasterImage RasterImage::to_rgba() const {
  if (format_ == Format::rgba) return *this;
  RasterImage out(width_, height_, Format::rgba);
  const size_t count = static_cast<size_t>(width_) * height_;
  for (size_t i = 0; i < count; ++i) {
    std::copy_n(&pixels_[i * 3], 3, &out.pixels_[i * 4]);
    // Every converted pixel is fully opaque.
    out.pixels_[i * 4 + 3] = 255;
  }
  return out;
}

}  // namespace paperwren
