/*
 * Works out how a form widget's value is painted as flat text in PDF user space, without drawing
 * anything. field_paint gives one line: a fixed 14-point "X" for a marked button, or text sized
 * from the box's height. multiline_paint wraps the text with the shared layout helpers and lowers
 * the size until the lines fit the box's height. masked_text turns a password into bullets.
 */
#include "backend/field_paint.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/text_layout.hpp"

namespace paperwren {

namespace {

// Gap from the box's left edge to the text start, and from its bottom edge to a check mark.
constexpr double INSET = 3;
constexpr double CHECK_SIZE = 14;
constexpr double MIN_TEXT_SIZE = 8;
constexpr double MAX_TEXT_SIZE = 12;
// Single-line size is 55% of the box height, kept within 8 to 12: height 20 gives 11, height 10
// gives 8, height 30 gives 12.
constexpr double TEXT_SIZE_RATIO = 0.55;
// The baseline sits at least 2 units above the box bottom: height 10 at size 8 centres it at 1,
// which is raised to 2.
constexpr double MIN_BASELINE_LIFT = 2;
// Multi-line values: sizes tried from the largest down in steps, the gap kept above the first
// line and below the last, and the parts of the size above and below a baseline.
constexpr double MULTILINE_STEP = 0.5;
constexpr double MULTILINE_GAP = 2;
// Together 1.05 of the size, so one 12-point line needs 12.6 units of height.
constexpr double ASCENT = 0.8;
constexpr double DESCENT = 0.25;

// Line breaks as typed on any system, as the text box's layout reads them.
std::string unify_line_breaks(const std::string& value) {
  // "a\r\nb\rc" becomes "a\nb\nc": a CR followed by LF yields one break, not two.
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r') {
      out += '\n';
      if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
    } else {
      out += value[i];
    }
  }
  return out;
}

}  // namespace

bool is_unmarked_value(const std::string& value) {
  static constexpr std::array<const char*, 5> UNMARKED = {"/Off", "Off", "False", "0", ""};
  return std::any_of(UNMARKED.begin(), UNMARKED.end(), [&](const char* u) { return value == u; });
}

std::optional<FieldPaint> field_paint(const std::string& type, const std::string& value, double x1,
                                      double y1, double x2, double y2) {
  (void)x2;
  if (type == "/Btn") {
    if (is_unmarked_value(value)) return std::nullopt;
    // The mark's size and place do not depend on the box; only the value decides whether it is
    // drawn.
    return FieldPaint{"Helvetica-Bold", CHECK_SIZE, x1 + INSET, y1 + INSET, "X"};
  }
  const double height = y2 - y1;
  const double size = std::max(MIN_TEXT_SIZE, std::min(MAX_TEXT_SIZE, height * TEXT_SIZE_RATIO));
  // The baseline is centred vertically: height 20 at size 11 puts it 4.5 above the bottom.
  return FieldPaint{"Helvetica", size, x1 + INSET,
                    y1 + std::max(MIN_BASELINE_LIFT, (height - size) / 2), value};
}

std::optional<std::vector<FieldPaint>> multiline_paint(const std::string& value, double x1,
                                                       double y1, double x2, double y2) {
  const std::string text = unify_line_breaks(value);
  // Corners are normalised with min, max and abs, so either stored order of the rectangle works. A
  // box too low for the gaps gives a negative height, which no size fits.
  const double left = std::min(x1, x2) + INSET;
  const double width = std::max(1.0, std::abs(x2 - x1) - 2 * INSET);
  const double top = std::max(y1, y2) - MULTILINE_GAP;
  const double height = std::abs(y2 - y1) - 2 * MULTILINE_GAP;
  // Tries 13 sizes, from 12 down to 6 in half-point steps. Each step is exact in binary, so 6
  // itself is reached.
  for (double size = MAX_TEXT_SIZE; size >= MIN_MULTILINE_SIZE; size -= MULTILINE_STEP) {
    const auto lines = layout_text_lines(text, chars_per_line(width, size));
    const double pitch = size * LINE_PITCH;
    // One full line of ascent plus descent, plus one pitch for each further line. Only height is
    // tested, since wrapping already keeps lines within the width.
    const double needed = size * (ASCENT + DESCENT) + pitch * static_cast<double>(lines.size() - 1);
    if (needed > height) continue;
    std::vector<FieldPaint> paints;
    for (size_t i = 0; i < lines.size(); ++i) {
      // A blank line draws nothing but keeps its place, because i still counts it.
      if (lines[i].empty()) continue;
      paints.push_back({"Helvetica", size, left,
                        top - ASCENT * size - pitch * static_cast<double>(i), lines[i]});
    }
    return paints;
  }
  return std::nullopt;
}

std::string masked_text(const std::string& value) {
  std::string out;
  // One bullet for each character that char_count counts, not one per byte.
  for (size_t i = 0; i < char_count(value); ++i) out += "\u2022";
  return out;
}

}  // namespace paperwren
