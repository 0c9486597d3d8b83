#pragma once

#include <string>

#include "platform/raster_image.hpp"

namespace paperwren {

// How each row is filtered before compression (the PNG row filters).
enum class RowFilter { up, paeth, adaptive };

// The pixels of `image` as the data of a PDF image stream with /FlateDecode and
// /DecodeParms << /Predictor 15 /Colors channels /BitsPerComponent 8 /Columns width >>:
// every row starts with its filter byte, and the whole is zlib-compressed at `level` (0 to 9).
std::string deflate_png_rows(const RasterImage& image, int level, RowFilter filter);

}  // namespace paperwren
