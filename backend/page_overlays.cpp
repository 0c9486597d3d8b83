#include <qpdf/QPDF.hh>

#include "backend/page_access.hpp"
#include "backend/pdf_backend.hpp"

namespace paperwren {

void PDFBackend::overlay(int page_index, const DrawFn& draw_fn) {
  // The renderer's own mapping, so marks land exactly where the rendered page shows the point.
  const PageDisplay display = page_display(page_index);
  PdfCanvas canvas(display.width, display.height);
  draw_fn(canvas, display.width, display.height);

  auto pdf = load();
  QPDFPageObjectHelper page = page_at(*pdf, page_index);
  // Canvas space is display space with y flipped upward; the form's matrix carries it into the
  // page's user space, so whatever /Rotate, crop box or media box origin the page has, the
  // marks come out upright where they were placed, clipped to the visible page.
  const Matrix flip{1, 0, 0, -1, 0, display.height};
  place_on_page(page, canvas.to_form_xobject(*pdf, flip.then(display.display_to_user)));
  _atomic_writer(*pdf);
}

void PDFBackend::add_marks(int page_index, const PageMarks& marks) {
  overlay(page_index, [&](PdfCanvas& canvas, double, double) { marks.draw(canvas); });
}

void PDFBackend::add_text(int page, double x, double y, const std::string& text, double size,
                          const std::string& font, const RgbColor& color) {
  add_marks(page, PageMarks().text(x, y, text, size, font, color));
}

void PDFBackend::add_check(int page_index, double x, double y_top) {
  add_marks(page_index, PageMarks().check(x, y_top));
}

void PDFBackend::add_image(int page_index, double x, double y_top, const RasterImage& image,
                           double width) {
  add_marks(page_index, PageMarks().image(x, y_top, image, width));
}

void PDFBackend::add_rect(int page_index, double x1, double y1, double x2, double y2,
                          RectKind kind) {
  add_marks(page_index, PageMarks().rect(x1, y1, x2, y2, kind));
}

void PDFBackend::add_rect(int page_index, double x1, double y1, double x2, double y2,
                          const std::string& kind) {
  add_rect(page_index, x1, y1, x2, y2, rect_kind(kind));
}

void PDFBackend::add_stroke(int page_index, const std::vector<PagePoint>& points, double width,
                            const RgbColor& color) {
  add_marks(page_index, PageMarks().stroke(points, width, color));
}

}  // namespace paperwren
