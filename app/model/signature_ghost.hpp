#pragma once

#include <vector>

#include "platform/raster_image.hpp"

namespace paperwren {

// The ghost of `signature` that follows the pointer: `width` points wide at `scale` pixels per
// point, aspect ratio kept, shrunk with Lanczos resampling and never enlarged. Transparency is
// kept, so the page shows through where the signature does.
RasterImage signature_ghost_image(const RasterImage& signature, double width, double scale);

// The ghost for a signature that may be a large photo, as the pointer moves. The ghost of one
// size is made once and kept until the signature or the size changes; a new size is resampled
// from the smallest of the signature's halvings that is still at least as large, made once per
// signature, so a motion event never goes over the whole photo again.
class SignatureGhost {
 public:
  const RasterImage& image(const RasterImage& signature, double width, double scale);
  // Forgets everything made from the current signature (a new one was chosen).
  void forget();

 private:
  // Premultiplied colour and the alpha as a grey image, both RGB for the resampler.
  struct Level {
    RasterImage colour, alpha;
  };
  const Level& level_at_least(const RasterImage& signature, int width, int height);
  static Level halve_signature(const RasterImage& signature);

  const void* source_ = nullptr;
  int source_width_ = 0, source_height_ = 0;
  Level full_;                 // made only when a ghost needs more than half the signature
  std::vector<Level> halves_;  // the signature at 1/2, 1/4, ... of its size
  int ghost_width_ = 0, ghost_height_ = 0;
  RasterImage ghost_;
};

}  // namespace paperwren
