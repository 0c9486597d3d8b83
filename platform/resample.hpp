#pragma once

#include <utility>

#include "platform/raster_image.hpp"

namespace paperwren {

// The size of a `width` x `height` image shrunk to fit within `max_width` x `max_height`, aspect
// ratio kept; an image that already fits keeps its size.
std::pair<int, int> fit_within(int width, int height, int max_width, int max_height);

// Resamples an RGB image to the given size with a Lanczos (3-lobe) filter.
RasterImage resize_lanczos(const RasterImage& image, int width, int height);

}  // namespace paperwren
