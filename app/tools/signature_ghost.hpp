#pragma once

#include "platform/raster_image.hpp"

namespace paperwren {

// The ghost of `signature` that follows the pointer: `width` points wide at `scale` pixels per
// point, aspect ratio kept, shrunk with Lanczos resampling and never enlarged. Transparency is
// kept, so the page shows through where the signature does.
RasterImage signature_ghost_image(const RasterImage& signature, double width, double scale);

}  // namespace paperwren
