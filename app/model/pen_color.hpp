#pragma once

#include <string>

#include "platform/color.hpp"

namespace paperwren {

// The colour of "#rrggbb" with each component from 0 to 1. Throws std::invalid_argument for any
// other text.
RgbColor rgb_from_hex(const std::string& hex);

}  // namespace paperwren
