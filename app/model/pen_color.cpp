/*
 * Parses strict "#rrggbb" text into an RgbColor and throws for anything else.
 */
#include "app/model/pen_color.hpp"

#include <cctype>
#include <stdexcept>

namespace paperwren {

RgbColor rgb_from_hex(const std::string& hex) {
  if (hex.size() != 7 || hex[0] != '#') {
    throw std::invalid_argument("\"" + hex + "\" is not a colour of the form #rrggbb.");
  }
  for (size_t i = 1; i < hex.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(hex[i]))) {
      throw std::invalid_argument("\"" + hex + "\" is not a colour of the form #rrggbb.");
    }
  }
  // Each pair of hex digits is a value from 0 to 255, divided by 255: "#ff8000" gives 1, about
  // 0.502, and 0.
  auto component = [&](size_t at) { return std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0; };
  return {component(1), component(3), component(5)};
}

}  // namespace paperwren
