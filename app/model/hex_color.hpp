#pragma once

#include <optional>
#include <string>

#include "platform/color.hpp"

namespace paperwren {

// "#rrggbb" for a colour, each component rounded to the nearest of 256 steps.
std::string to_hex_color(const RgbColor& color);

// A colour as the toolkit writes one: "#" and 1 to 4 hexadecimal digits per component
// ("#f00", "#ff0000", "#ffff00000000"). None for anything else, such as a colour name.
std::optional<RgbColor> parse_hex_color(const std::string& text);

}  // namespace paperwren
