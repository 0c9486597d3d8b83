/*
 * Converts between RgbColor components from 0 to 1 and hex colour text, in both directions.
 */
#include "app/model/hex_color.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace paperwren {

std::string to_hex_color(const RgbColor& color) {
  auto byte = [](double v) {
    // Components outside 0 to 1 are clamped first, so 1.2 writes "ff"; 0.5 gives 127.5, which
    // rounds to 128, written "80".
    return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(color.r), byte(color.g), byte(color.b));
  return text;
}

std::optional<RgbColor> parse_hex_color(const std::string& text) {
  if (text.size() < 4 || text[0] != '#') return std::nullopt;
  const std::string digits = text.substr(1);
  if (digits.size() % 3 != 0 || digits.size() > 12) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(),
                   [](unsigned char c) { return std::isxdigit(c); })) {
    return std::nullopt;
  }
  // Each component gets a third of the digits, and dividing by the largest value of that width
  // scales it to 0 to 1: "#f00" has width 1 and full 15, so red is 15/15 = 1, while
  // "#ffff00000000" uses width 4 and divides by 65535.
  const size_t width = digits.size() / 3;
  const double full = std::pow(16.0, static_cast<double>(width)) - 1;
  auto component = [&](size_t i) {
    return static_cast<double>(std::stoul(digits.substr(i * width, width), nullptr, 16)) / full;
  };
  return RgbColor{component(0), component(1), component(2)};
}

}  // namespace paperwren
