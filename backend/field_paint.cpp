#include "backend/field_paint.hpp"

#include <algorithm>
#include <array>

namespace paperwren {

namespace {

constexpr double kInset = 3;
constexpr double kCheckSize = 14;
constexpr double kMinTextSize = 8;
constexpr double kMaxTextSize = 12;
constexpr double kTextSizeRatio = 0.55;
constexpr double kMinBaselineLift = 2;

}  // namespace

bool is_unmarked_value(const std::string& value) {
  static constexpr std::array<const char*, 5> kUnmarked = {"/Off", "Off", "False", "0", ""};
  return std::any_of(kUnmarked.begin(), kUnmarked.end(),
                     [&](const char* u) { return value == u; });
}

std::optional<FieldPaint> field_paint(const std::string& type, const std::string& value, double x1,
                                      double y1, double x2, double y2) {
  (void)x2;
  if (type == "/Btn") {
    if (is_unmarked_value(value)) return std::nullopt;
    return FieldPaint{"Helvetica-Bold", kCheckSize, x1 + kInset, y1 + kInset, "X"};
  }
  const double height = y2 - y1;
  const double size = std::max(kMinTextSize, std::min(kMaxTextSize, height * kTextSizeRatio));
  return FieldPaint{"Helvetica", size, x1 + kInset,
                    y1 + std::max(kMinBaselineLift, (height - size) / 2), value};
}

}  // namespace paperwren
