/*
 * Shrinks a signature to the ghost that follows the pointer. Transparency survives because
 * premultiplied colour and alpha are resampled as two RGB images and then joined back.
 * signature_ghost_image does this in one pass. SignatureGhost keeps, per source, a chain of
 * halvings (or a full-size split) and the last ghost, so a repeated size returns the cached image
 * and a new size is resampled from the smallest level still large enough. The source is recognised
 * by its pixel pointer and dimensions.
 */
#include "app/model/signature_ghost.hpp"

#include <algorithm>

#include "platform/resample.hpp"

namespace paperwren {

namespace {

struct Split {
  RasterImage colour, alpha;
};

// The resampler works on RGB: colour goes premultiplied (so hidden colour under transparent
// pixels does not bleed into the edges) and alpha goes as a grey image of its own.
Split split_premultiplied(const RasterImage& rgba) {
  Split out{RasterImage(rgba.width(), rgba.height(), RasterImage::Format::rgb),
            RasterImage(rgba.width(), rgba.height(), RasterImage::Format::rgb)};
  for (int y = 0; y < rgba.height(); ++y) {
    for (int x = 0; x < rgba.width(); ++x) {
      const uint8_t* s = rgba.pixel(x, y);
      uint8_t* c = out.colour.pixel(x, y);
      // Integer premultiply: a colour of 200 at alpha 128 becomes 200 * 128 / 255 = 100.
      for (int k = 0; k < 3; ++k) c[k] = static_cast<uint8_t>(s[k] * s[3] / 255);
      std::fill_n(out.alpha.pixel(x, y), 3, s[3]);
    }
  }
  return out;
}

RasterImage join_premultiplied(const RasterImage& colour, const RasterImage& alpha) {
  RasterImage out(colour.width(), colour.height(), RasterImage::Format::rgba);
  for (int y = 0; y < colour.height(); ++y) {
    for (int x = 0; x < colour.width(); ++x) {
      const uint8_t a = alpha.pixel(x, y)[0];
      const uint8_t* c = colour.pixel(x, y);
      uint8_t* o = out.pixel(x, y);
      for (int k = 0; k < 3; ++k) {
        // Undoes the premultiply: 100 at alpha 128 gives 100 * 255 / 128 = 199. The min keeps
        // resampling overshoot within 255, and alpha 0 leaves no colour to recover, so it becomes
        // black.
        o[k] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255, c[k] * 255 / a));
      }
      o[3] = a;
    }
  }
  return out;
}

// Each pixel the mean of the 2 x 2 block it stands for (the last row or column alone when odd).
RasterImage halve(const RasterImage& rgb) {
  // Rounds up, so a 5-pixel-wide image gives 3 columns, the last built from column 4 twice.
  const int w = (rgb.width() + 1) / 2, h = (rgb.height() + 1) / 2;
  RasterImage out(w, h, RasterImage::Format::rgb);
  for (int y = 0; y < h; ++y) {
    const int y0 = 2 * y, y1 = std::min(2 * y + 1, rgb.height() - 1);
    for (int x = 0; x < w; ++x) {
      const int x0 = 2 * x, x1 = std::min(2 * x + 1, rgb.width() - 1);
      const uint8_t *a = rgb.pixel(x0, y0), *b = rgb.pixel(x1, y0), *c = rgb.pixel(x0, y1),
                    *d = rgb.pixel(x1, y1);
      uint8_t* o = out.pixel(x, y);
      // Adding 2 rounds the mean of four to the nearest value instead of down.
      for (int k = 0; k < 3; ++k) o[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k] + 2) / 4);
    }
  }
  return out;
}

std::pair<int, int> ghost_size(const RasterImage& signature, double width, double scale) {
  // max(1, ...) keeps an image of zero width from dividing by zero.
  const double ratio = static_cast<double>(signature.height()) / std::max(1, signature.width());
  // Truncation reaches 0 for tiny widths or scales, so each side is at least one pixel.
  const int box_w = std::max(1, static_cast<int>(width * scale));
  const int box_h = std::max(1, static_cast<int>(width * ratio * scale));
  return fit_within(signature.width(), signature.height(), box_w, box_h);
}

}  // namespace

RasterImage signature_ghost_image(const RasterImage& signature, double width, double scale) {
  const RasterImage rgba = signature.to_rgba();
  const auto [w, h] = ghost_size(rgba, width, scale);
  // Already at the target size: the RGBA copy is returned with no resampling.
  if (w == rgba.width() && h == rgba.height()) return rgba;
  const Split split = split_premultiplied(rgba);
  return join_premultiplied(resize_lanczos(split.colour, w, h), resize_lanczos(split.alpha, w, h));
}

const RasterImage& SignatureGhost::image(const RasterImage& signature, double width, double scale) {
  // A different pixel buffer or size counts as a different signature, and every level and ghost
  // cached so far belongs to the old one.
  if (signature.data() != source_ || signature.width() != source_width_ ||
      signature.height() != source_height_) {
    forget();
    source_ = signature.data();
    source_width_ = signature.width();
    source_height_ = signature.height();
  }
  const auto [w, h] = ghost_size(signature, width, scale);
  if (!ghost_.empty() && w == ghost_width_ && h == ghost_height_) return ghost_;
  if (w == signature.width() && h == signature.height()) {
    ghost_ = signature.to_rgba();
  } else {
    const Level& from = level_at_least(signature, w, h);
    ghost_ =
        join_premultiplied(resize_lanczos(from.colour, w, h), resize_lanczos(from.alpha, w, h));
  }
  ghost_width_ = w;
  ghost_height_ = h;
  return ghost_;
}

const SignatureGhost::Level& SignatureGhost::level_at_least(const RasterImage& signature, int width,
                                                            int height) {
  // Halving stops where the next half would be smaller than the ghost: the resampler then
  // shrinks by less than two, which costs little and loses nothing visible.
  const Level* best = nullptr;
  int w = signature.width(), h = signature.height();
  // Level i is the signature halved i + 1 times, and a missing level is built from the one before
  // it. For example, a 4000 x 2000 signature with a 300 x 150 ghost: 2000 x 1000, 1000 x 500 and
  // 500 x 250 qualify, and 250 x 125 breaks the loop, so level 2 is used.
  for (size_t i = 0;; ++i) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
    if (w < width || h < height) break;
    if (i == halves_.size()) {
      halves_.push_back(i == 0 ? halve_signature(signature)
                               : Level{halve(halves_.back().colour), halve(halves_.back().alpha)});
    }
    best = &halves_[i];
  }
  if (best) return *best;
  // No halving is large enough, so the full-size split is used; it is built once per signature.
  if (full_.colour.empty()) {
    Split split = split_premultiplied(signature.to_rgba());
    full_ = {std::move(split.colour), std::move(split.alpha)};
  }
  return full_;
}

SignatureGhost::Level SignatureGhost::halve_signature(const RasterImage& signature) {
  // Straight from the signature, premultiplied on the way, so the whole photo is never copied.
  const int channels = signature.channels();
  const int w = (signature.width() + 1) / 2, h = (signature.height() + 1) / 2;
  Level out{RasterImage(w, h, RasterImage::Format::rgb),
            RasterImage(w, h, RasterImage::Format::rgb)};
  for (int y = 0; y < h; ++y) {
    const int ys[2] = {2 * y, std::min(2 * y + 1, signature.height() - 1)};
    for (int x = 0; x < w; ++x) {
      const int xs[2] = {2 * x, std::min(2 * x + 1, signature.width() - 1)};
      int sum[4] = {0, 0, 0, 0};
      for (int yy : ys) {
        for (int xx : xs) {
          const uint8_t* p = signature.pixel(xx, yy);
          // A source without a fourth channel counts as opaque.
          const int a = channels == 4 ? p[3] : 255;
          // Each source pixel is premultiplied before summing, so transparent pixels add no
          // colour.
          for (int k = 0; k < 3; ++k) sum[k] += p[k] * a / 255;
          sum[3] += a;
        }
      }
      uint8_t* c = out.colour.pixel(x, y);
      for (int k = 0; k < 3; ++k) c[k] = static_cast<uint8_t>((sum[k] + 2) / 4);
      std::fill_n(out.alpha.pixel(x, y), 3, static_cast<uint8_t>((sum[3] + 2) / 4));
    }
  }
  return out;
}

void SignatureGhost::forget() {
  source_ = nullptr;
  source_width_ = source_height_ = 0;
  full_ = {};
  halves_.clear();
  ghost_width_ = ghost_height_ = 0;
  ghost_ = {};
}

}  // namespace paperwren
