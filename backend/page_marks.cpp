#include "backend/page_marks.hpp"

#include <algorithm>
#include <cmath>

namespace paperwren {

static_assert(has_every_rect_kind(RECT_KINDS), "every kind has its row");

const RectKindInfo& rect_kind_info(RectKind kind) {
  for (const auto& row : RECT_KINDS) {
    if (row.kind == kind) return row;
  }
  // Every kind has its row; a value cast from elsewhere is drawn as a box.
  return rect_kind_info(RectKind::box);
}

RectKind rect_kind(const std::string& name) {
  for (const auto& row : RECT_KINDS) {
    if (name == row.name) return row.kind;
  }
  return RectKind::box;
}

RectStyle rect_style(RectKind kind) {
  const RectKindInfo& row = rect_kind_info(kind);
  return {row.fill, row.opacity};
}

RectStyle rect_style(const std::string& kind) { return rect_style(rect_kind(kind)); }

PageMarks& PageMarks::custom(DrawFn draw) {
  marks_.push_back(std::move(draw));
  return *this;
}

PageMarks& PageMarks::text(double x, double y, const std::string& text, double size,
                           const std::string& font, const RgbColor& color) {
  // Checked now so a bad font fails before the document is read.
  if (!is_standard_font(font)) throw CanvasError("\"" + font + "\" is not a standard PDF font.");
  return custom([=](PdfCanvas& c, double, double h) {
    c.set_font(font, size);
    c.set_fill_color(color);
    // The line hangs `size` points below its top edge, never below the page.
    const double baseline = std::max(0.0, h - y - size);
    c.draw_string(x, baseline, text);
  });
}

PageMarks& PageMarks::check(double x, double y_top) {
  return custom([=](PdfCanvas& c, double, double h) {
    const double y = h - y_top;
    c.set_line_width(CHECK_LINE_WIDTH);
    c.line(x, y, x + 7, y - 8);
    c.line(x + 7, y - 8, x + 20, y + 8);
  });
}

PageMarks& PageMarks::image(double x, double y_top, const RasterImage& image, double width) {
  if (image.empty()) throw CanvasError("The image has no pixels.");
  const double ratio = static_cast<double>(image.height()) / std::max(image.width(), 1);
  const double height = width * ratio;
  return custom([=](PdfCanvas& c, double, double h) {
    c.draw_image(image, x, h - y_top - height, width, height);
  });
}

PageMarks& PageMarks::rect(double x1, double y1, double x2, double y2, const std::string& kind) {
  return rect(x1, y1, x2, y2, rect_kind(kind));
}

PageMarks& PageMarks::rect(double x1, double y1, double x2, double y2, RectKind kind) {
  const RectStyle style = rect_style(kind);
  return custom([=](PdfCanvas& c, double, double h) {
    const double xa = std::min(x1, x2), xb = std::max(x1, x2);
    const double ya = std::min(y1, y2), yb = std::max(y1, y2);
    c.set_fill_color(style.fill);
    if (style.opacity < 1) c.set_fill_opacity(style.opacity);
    c.rect(xa, h - yb, xb - xa, yb - ya, false, true);
  });
}

PageMarks& PageMarks::stroke(const std::vector<PagePoint>& points, double width,
                             const RgbColor& color) {
  return custom([=](PdfCanvas& c, double, double h) {
    c.set_line_width(width);
    // A colour the canvas cannot use leaves the stroke black rather than failing the mark.
    if (std::isfinite(color.r) && std::isfinite(color.g) && std::isfinite(color.b)) {
      auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
      c.set_stroke_color({unit(color.r), unit(color.g), unit(color.b)});
    }
    c.begin_path();
    if (points.empty()) return;
    c.move_to(points[0].x, h - points[0].y);
    const size_t n = points.size();
    if (n < 3) {
      for (size_t i = 1; i < n; ++i) c.line_to(points[i].x, h - points[i].y);
    } else {
      // Uniform Catmull-Rom through every point, ends extended by repeating the end points.
      auto at = [&](size_t i) { return points[std::clamp<size_t>(i, 1, n) - 1]; };
      for (size_t i = 1; i < n; ++i) {
        const PagePoint p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        const double c1x = p1.x + (p2.x - p0.x) / 6.0, c1y = p1.y + (p2.y - p0.y) / 6.0;
        const double c2x = p2.x - (p3.x - p1.x) / 6.0, c2y = p2.y - (p3.y - p1.y) / 6.0;
        c.curve_to(c1x, h - c1y, c2x, h - c2y, p2.x, h - p2.y);
      }
    }
    c.draw_path(true, false);
  });
}

void PageMarks::draw(PdfCanvas& canvas) const {
  for (const auto& mark : marks_) {
    // Each mark starts from the default graphics state, as it would on a canvas of its own.
    canvas.save_state();
    mark(canvas, canvas.width(), canvas.height());
    canvas.restore_state();
  }
}

}  // namespace paperwren
