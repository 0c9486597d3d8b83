/*
 * Computes fitted image sizes and resamples RGB images with pixman. resize_lanczos packs the RGB
 * pixels into 32-bit x8r8g8b8 words and wraps the source and target buffers as pixman images. It
 * then draws the source into the target through a scaling transform with a separable Lanczos-3
 * filter, and unpacks the target back to RGB. fit_within only does the size arithmetic and touches
 * no pixels.
 */
#include "platform/resample.hpp"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace paperwren {

std::pair<int, int> fit_within(int width, int height, int max_width, int max_height) {
  if (width <= max_width && height <= max_height) return {width, height};
  // For 2000 x 1000 into 800 x 800, the scale is min(0.4, 0.8) = 0.4, which gives 800 x 400.
  const double scale =
      std::min(static_cast<double>(max_width) / width, static_cast<double>(max_height) / height);
  // The limiting side lands exactly on its bound; the other is rounded, never below one pixel.
  int w = std::max(1, static_cast<int>(std::lround(width * scale)));
  int h = std::max(1, static_cast<int>(std::lround(height * scale)));
  // The final clamps keep floating-point rounding from pushing a side past its bound.
  return {std::min(w, max_width), std::min(h, max_height)};
}

namespace {

struct PixmanImageDeleter {
  void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanImageDeleter>;

}  // namespace

RasterImage resize_lanczos(const RasterImage& image, int width, int height) {
  // Both the source and the target must have at least one pixel.
  if (image.empty() || width < 1 || height < 1) {
    throw std::invalid_argument("An image can only be resized between non-empty sizes.");
  }
  const RasterImage rgb = image.to_rgb();
  const int sw = rgb.width(), sh = rgb.height();
  std::vector<uint32_t> src(static_cast<size_t>(sw) * sh);
  for (int y = 0; y < sh; ++y) {
    const uint8_t* p = rgb.row(y);
    for (int x = 0; x < sw; ++x, p += 3) {
      // R goes to bits 16 to 23, G to bits 8 to 15 and B to bits 0 to 7 of a native 32-bit word,
      // which is the x8r8g8b8 layout; the top byte is ignored.
      src[static_cast<size_t>(y) * sw + x] =
          0xff000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | uint32_t{p[2]};
    }
  }
  std::vector<uint32_t> dst(static_cast<size_t>(width) * height);
  // The images draw on the vectors' memory, with a stride in bytes of 4 per pixel. They are
  // declared after src and dst so they are unreferenced before those buffers are destroyed.
  PixmanImage source(pixman_image_create_bits(PIXMAN_x8r8g8b8, sw, sh, src.data(), sw * 4));
  PixmanImage target(
      pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, dst.data(), width * 4));
  if (!source || !target) throw std::runtime_error("Not enough memory to resize the image.");

  // Pixman's transform maps target coordinates to source coordinates, so the scale is source over
  // target: shrinking 1000 pixels to 250 gives sx = 4.
  const double sx = static_cast<double>(sw) / width;
  const double sy = static_cast<double>(sh) / height;
  pixman_transform_t transform;
  pixman_transform_init_scale(&transform, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
  pixman_image_set_transform(source.get(), &transform);
  // Filter taps that fall past the image's edge repeat the edge pixels instead of reading empty
  // pixels, so the borders do not darken.
  pixman_image_set_repeat(source.get(), PIXMAN_REPEAT_PAD);

  // Each output pixel samples a Lanczos window as wide as the source pixels it covers.
  int n_values = 0;
  // The kernel is never narrower than one source pixel. When shrinking by 4 it widens to 4 source
  // pixels, so every source pixel contributes. The 4, 4 arguments give 16 subpixel phases per
  // axis.
  pixman_fixed_t* params = pixman_filter_create_separable_convolution(
      &n_values, pixman_double_to_fixed(std::max(sx, 1.0)),
      pixman_double_to_fixed(std::max(sy, 1.0)), PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE,
      PIXMAN_KERNEL_LANCZOS3, PIXMAN_KERNEL_LANCZOS3, 4, 4);
  if (!params) throw std::runtime_error("Not enough memory to resize the image.");
  const bool set =
      pixman_image_set_filter(source.get(), PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n_values);
  // The parameter array is freed with free on both outcomes of setting the filter.
  std::free(params);
  if (!set) throw std::runtime_error("The image filter could not be set up.");
  // PIXMAN_OP_SRC replaces the target pixels without blending, over the target's whole area.
  pixman_image_composite32(PIXMAN_OP_SRC, source.get(), nullptr, target.get(), 0, 0, 0, 0, 0, 0,
                           width, height);

  RasterImage out(width, height, RasterImage::Format::rgb);
  for (int y = 0; y < height; ++y) {
    uint8_t* p = out.row(y);
    for (int x = 0; x < width; ++x, p += 3) {
      const uint32_t v = dst[static_cast<size_t>(y) * width + x];
      p[0] = static_cast<uint8_t>(v >> 16);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v);
    }
  }
  return out;
}

}  // namespace paperwren
