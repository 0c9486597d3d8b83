/*
 * Lays out and rewrites the text boxes placed on a page, producing page marks and a TextObject
 * record that later edits read back. place_text_box wraps and checks the text, writes its lines
 * and sizes the record. rewrite_text_box reuses the record's geometry, refuses text that would
 * overflow it, and covers the old text before writing the new.
 */
#include "app/model/text_box_layout.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "platform/text_layout.hpp"

namespace paperwren {

bool is_blank_text(const std::string& text) {
  for (char ch : text) {
    if (!std::isspace(static_cast<unsigned char>(ch))) return false;
  }
  return true;
}

double parse_font_size(const std::string& typed) {
  size_t used = 0;
  double size = 0;
  try {
    // stod skips leading whitespace and reports how many characters it used. The check after it
    // rejects trailing characters such as "12pt" while allowing trailing spaces.
    size = std::stod(typed, &used);
  } catch (const std::exception&) {
    throw std::invalid_argument("The font size \"" + typed + "\" is not a number.");
  }
  while (used < typed.size() && std::isspace(static_cast<unsigned char>(typed[used]))) ++used;
  // isfinite rejects "inf" and "nan", which stod accepts.
  if (used != typed.size() || !std::isfinite(size)) {
    throw std::invalid_argument("The font size \"" + typed + "\" is not a number.");
  }
  if (size <= 0) throw std::invalid_argument("The font size must be greater than 0.");
  return size;
}

std::optional<PlacedText> place_text_box(const std::string& text, int page, double x, double y,
                                         std::optional<double> width, std::optional<double> height,
                                         double size, const std::string& family, RgbColor color) {
  std::optional<int> max_chars;
  if (width) max_chars = chars_per_line(*width, size);
  PlacedText placed;
  placed.lines = layout_text_lines(text, max_chars);
  // Nothing typed is dropped: the caller keeps a text that does not fit.
  if (height && !lines_fit_height(placed.lines.size(), size, *height)) return std::nullopt;
  double yy = y;
  int written = 0;
  for (const auto& line : placed.lines) {
    if (height && yy - y + size > *height) break;
    placed.marks.text(x, yy, line, size, family, color);
    ++written;
    yy += size * LINE_PITCH;
  }
  TextObject& record = placed.record;
  record.page = page;
  record.x = x;
  record.y = y;
  record.w =
      width ? *width
            : std::max(80.0, static_cast<double>(char_count(text)) * size * GLYPH_WIDTH_FACTOR);
  record.h = height ? *height : std::max(size * 1.5, written * size * LINE_PITCH);
  record.text = text;
  record.size = size;
  record.font_family = family;
  record.color = color;
  return placed;
}

std::optional<PageMarks> rewrite_text_box(const TextObject& box, const std::string& text) {
  const std::vector<std::string> lines = split_lines(text);
  if (!lines_fit_height(lines.size(), box.size, box.h)) return std::nullopt;
  for (const auto& line : lines) {
    // Measured as the box's own width was estimated (a box placed by a click is exactly as
    // wide as its text), with room for rounding.
    const double width = static_cast<double>(char_count(line)) * box.size * GLYPH_WIDTH_FACTOR;
    if (width > box.w + 1e-6 * std::max(1.0, box.w)) return std::nullopt;
  }
  PageMarks marks;
  // The cover reaches one size above y, 2 points left of the box and 4 points past its right edge.
  marks.rect(box.x - 2, box.y - box.size, box.x + box.w + 4, box.y + box.h, RectKind::whiteout);
  double yy = box.y;
  for (const auto& line : lines) {
    marks.text(box.x, yy, line, box.size, box.font_family, box.color);
    yy += box.size * LINE_PITCH;
  }
  return marks;
}

}  // namespace paperwren
