#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "platform/raster_image.hpp"

namespace paperwren {

// A pad pixel of a stroke, or none where a new stroke begins.
using PadPoint = std::optional<std::pair<int, int>>;

inline constexpr int SIGNATURE_PAD_WIDTH = 720;
inline constexpr int SIGNATURE_PAD_HEIGHT = 220;

// The strokes as black polylines 4 pixels wide with round joints on a transparent pad of
// `width` x `height`, cropped to what was drawn. Each stroke is drawn on its own (no line joins
// one stroke to the next); a stroke of one point draws nothing. None when nothing was drawn.
std::optional<RasterImage> render_signature(const std::vector<PadPoint>& points,
                                            int width = SIGNATURE_PAD_WIDTH,
                                            int height = SIGNATURE_PAD_HEIGHT);

}  // namespace paperwren
