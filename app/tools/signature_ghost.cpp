/*
 * Makes the translucent preview of a signature. It fits the image into a box sized from the width
 * and the view scale. When shrinking is needed, it resamples premultiplied colour and alpha as two
 * separate images, then joins them again.
 */
#include "app/tools/signature_ghost.hpp"

#include <algorithm>

#include "platform/resample.hpp"

namespace paperwren {

RasterImage signature_ghost_image(const RasterImage& signature, double width, double scale) {
  const RasterImage rgba = signature.to_rgba();
  const double ratio = static_cast<double>(rgba.height()) / std::max(1, rgba.width());
  const int box_w = std::max(1, static_cast<int>(width * scale));
  // For example, a 400x100 signature at width 180 and scale 1.5 gives a ratio of 0.25 and a 270x67
  // box (truncated); max keeps each side at least 1.
  const int box_h = std::max(1, static_cast<int>(width * ratio * scale));
  const auto [w, h] = fit_within(rgba.width(), rgba.height(), box_w, box_h);
  if (w == rgba.width() && h == rgba.height()) return rgba;

  // The resampler works on RGB: colour goes premultiplied (so hidden colour under transparent
  // pixels does not bleed into the edges) and alpha goes as a grey image of its own.
  RasterImage colour(rgba.width(), rgba.height(), RasterImage::Format::rgb);
  RasterImage alpha(rgba.width(), rgba.height(), RasterImage::Format::rgb);
  for (int y = 0; y < rgba.height(); ++y) {
    for (int x = 0; x < rgba.width(); ++x) {
      const uint8_t* s = rgba.pixel(x, y);
      uint8_t* c = colour.pixel(x, y);
      // Premultiply: a colour of 200 at alpha 128 is stored as 200*128/255 = 100.
      for (int k = 0; k < 3; ++k) c[k] = static_cast<uint8_t>(s[k] * s[3] / 255);
      std::fill_n(alpha.pixel(x, y), 3, s[3]);
    }
  }
  const RasterImage small_colour = resize_lanczos(colour, w, h);
  const RasterImage small_alpha = resize_lanczos(alpha, w, h);
  RasterImage out(w, h, RasterImage::Format::rgba);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t a = small_alpha.pixel(x, y)[0];
      const uint8_t* c = small_colour.pixel(x, y);
      uint8_t* o = out.pixel(x, y);
      for (int k = 0; k < 3; ++k) {
        // Un-premultiply by the resampled alpha. A fully transparent pixel gets black, and min
        // caps values that resampling pushes past 255.
        o[k] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255, c[k] * 255 / a));
      }
      o[3] = a;
    }
  }
  return out;
}

}  // namespace paperwren
