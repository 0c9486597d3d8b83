#pragma once

#include <optional>
#include <string>
#include <vector>

namespace paperwren {

// Width of an average glyph as a fraction of the font size, for line-length estimates.
inline constexpr double GLYPH_WIDTH_FACTOR = 0.55;
// Distance between the tops of consecutive lines, as a multiple of the font size.
inline constexpr double LINE_PITCH = 1.35;
// How far outside a text box (left, right, below) a double-click still hits it, in points.
inline constexpr double TEXT_HIT_MARGIN = 4;

// Greedy word wrap of one paragraph to `width` columns: words split at whitespace and after
// hyphens inside words, over-long words broken, tabs expanded to multiples of 8, whitespace
// dropped at line ends but kept before the paragraph's first word. Returns no line for a blank
// paragraph. Columns count characters (code points), not bytes.
std::vector<std::string> wrap_paragraph(const std::string& paragraph, int width);

// Characters per line of a box `box_width` points wide at font size `size` (at least 1).
int chars_per_line(double box_width, double size);

// The lines of `text` for a box: each paragraph wrapped to `max_chars` columns (unwrapped
// without a limit); a paragraph that gives no line gives one empty line.
std::vector<std::string> layout_text_lines(const std::string& text, std::optional<int> max_chars);

// The text split at its line breaks (one empty line for an empty text).
std::vector<std::string> split_lines(const std::string& text);

// Number of characters (code points) of UTF-8 text.
size_t char_count(const std::string& text);

// Whether `line_count` lines at font size `size`, one LINE_PITCH apart, fit a box `height`
// points high: the last line's top plus one font size stays within the box.
bool lines_fit_height(size_t line_count, double size, double height);

// The characters of `text` that the standard fonts cannot show (they would be written as "?"),
// each once, in the order they first appear. Line breaks and tabs are layout, not characters.
std::vector<std::string> unwritable_characters(const std::string& text);

}  // namespace paperwren
