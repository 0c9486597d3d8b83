#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/color.hpp"
#include "platform/geometry.hpp"
#include "platform/pdf_canvas.hpp"
#include "platform/raster_image.hpp"

namespace paperwren {

// Draws onto an overlay canvas of the page's shown size `w` x `h` (points, y upward).
using DrawFn = std::function<void(PdfCanvas& canvas, double w, double h)>;

// The looks a filled rectangle mark comes in. `count` only ends the list, so that a table of
// the kinds can be checked for every kind.
enum class RectKind {
  highlight,  // translucent yellow
  whiteout,   // opaque white, covering what was there
  box,        // opaque black
  count,
};

inline constexpr double HIGHLIGHT_OPACITY = 0.32;

// How the engine fills a rectangle kind. How the window shows and names it is the window's own.
struct RectKindInfo {
  RectKind kind;
  const char* name;  // as callers and command lines name it
  RgbColor fill;
  double opacity = 1;
};

inline constexpr RectKindInfo RECT_KINDS[] = {
    {.kind = RectKind::highlight,
     .name = "highlight",
     .fill = {1, 0.9, 0},
     .opacity = HIGHLIGHT_OPACITY},
    {.kind = RectKind::whiteout, .name = "whiteout", .fill = {1, 1, 1}},
    {.kind = RectKind::box, .name = "box", .fill = {0, 0, 0}},
};

// Whether a table of rows with a `kind` (the engine's, the window's) has a row for every kind.
template <class Row, size_t N>
constexpr bool has_every_rect_kind(const Row (&rows)[N]) {
  for (int k = 0; k < static_cast<int>(RectKind::count); ++k) {
    bool found = false;
    for (const Row& row : rows) found = found || row.kind == static_cast<RectKind>(k);
    if (!found) return false;
  }
  return true;
}

// The row of `kind`.
const RectKindInfo& rect_kind_info(RectKind kind);
// The kind of the row named `name`; any other name is a box.
RectKind rect_kind(const std::string& name);

// Fill colour and opacity of a rectangle kind.
struct RectStyle {
  RgbColor fill;
  double opacity = 1;
};
RectStyle rect_style(RectKind kind);
RectStyle rect_style(const std::string& kind);

inline constexpr double CHECK_LINE_WIDTH = 2.4;

// Several marks for one page, drawn in the order they were added. Placing the batch costs one
// rewrite of the document and gives the same page as placing each mark on its own. Positions
// are page coordinates (top-left origin, y downward).
class PageMarks {
 public:
  // One line of text whose top-left corner is (x, y); `font` is a standard PDF font.
  PageMarks& text(double x, double y, const std::string& text, double size = 12,
                  const std::string& font = "Helvetica", const RgbColor& color = {});
  // A tick starting at (x, y_top): down to (x + 7, y_top + 8), up to (x + 20, y_top - 8).
  PageMarks& check(double x, double y_top);
  // The image `width` points wide, aspect ratio kept, top-left corner at (x, y_top).
  PageMarks& image(double x, double y_top, const RasterImage& image, double width = 180);
  // A filled rectangle between two opposite corners, in the look of `kind`.
  PageMarks& rect(double x1, double y1, double x2, double y2, RectKind kind = RectKind::highlight);
  PageMarks& rect(double x1, double y1, double x2, double y2, const std::string& kind);
  // An open stroke through the points, smoothed by a Catmull-Rom spline from three points on.
  PageMarks& stroke(const std::vector<PagePoint>& points, double width = 2,
                    const RgbColor& color = {});
  // Any other drawing.
  PageMarks& custom(DrawFn draw);

  bool empty() const { return marks_.empty(); }
  void draw(PdfCanvas& canvas) const;

 private:
  std::vector<DrawFn> marks_;
};

}  // namespace paperwren
