#pragma once

#include <optional>
#include <string>
#include <vector>

namespace paperwren {

// Check-box values that leave the box unmarked (exact, case-sensitive).
bool is_unmarked_value(const std::string& value);

// What flattening paints for one widget: one line of text from a baseline start, in PDF user
// space.
struct FieldPaint {
  std::string font;
  double size = 0;
  double x = 0;
  double y = 0;
  std::string text;
  friend bool operator==(const FieldPaint&, const FieldPaint&) = default;
};

// The paint for a widget of `type` with /Rect x1 y1 x2 y2 (stored order) showing `value`; none
// for a check box given an unmarked value.
std::optional<FieldPaint> field_paint(const std::string& type, const std::string& value, double x1,
                                      double y1, double x2, double y2);

// Smallest size a multi-line value is shrunk to before it counts as not fitting.
inline constexpr double MIN_MULTILINE_SIZE = 6;

// The paint for a multi-line text widget: `value` wrapped into lines inside the box, as text
// boxes wrap, at the largest size from 12 pt down to MIN_MULTILINE_SIZE at which every line
// fits; none when it does not fit even then. Empty lines are not listed.
std::optional<std::vector<FieldPaint>> multiline_paint(const std::string& value, double x1,
                                                       double y1, double x2, double y2);

// What a password field shows instead of its value: one bullet per character.
std::string masked_text(const std::string& value);

}  // namespace paperwren
