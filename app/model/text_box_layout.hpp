#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/model/edit_session.hpp"
#include "backend/page_marks.hpp"
#include "platform/color.hpp"

namespace paperwren {

// Whether `text` holds nothing but whitespace: such a text places nothing.
bool is_blank_text(const std::string& text);

// The font size as typed. Any positive number is taken, also outside the spin box's range; a
// size of zero or less would place invisible or mirrored text. Throws std::invalid_argument
// with the sentence to show.
double parse_font_size(const std::string& typed);

// A new text box laid out: its lines, the record kept for editing it, and the marks that write it.
struct PlacedText {
  std::vector<std::string> lines;
  TextObject record;
  PageMarks marks;
};

// Lays out `text` with its top-left corner at (x, y) on `page`. With a `width` the lines wrap
// to it; with a `height` the lines must fit it. Without a width the box is as wide as the text
// (at least 80 pt); without a height as high as its lines. None when the lines do not fit.
std::optional<PlacedText> place_text_box(const std::string& text, int page, double x, double y,
                                         std::optional<double> width, std::optional<double> height,
                                         double size, const std::string& family, RgbColor color);

// The marks that replace `box`'s text with `text`: a white cover over the box, then the new
// lines in the box's font and colour. None when a line is wider than the box or the lines are
// taller, since the cover hides only the box and the rest would be lost.
std::optional<PageMarks> rewrite_text_box(const TextObject& box, const std::string& text);

}  // namespace paperwren
