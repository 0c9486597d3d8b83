#include <algorithm>
#include <optional>
#include <qpdf/QPDF.hh>
#include <string>

#include "backend/page_access.hpp"
#include "backend/pdf_backend.hpp"

namespace paperwren {

namespace {

// Draws `draw_fn` on a canvas of the page as shown and places it on the page; returns its content.
std::string place_drawing(QPDF& pdf, int page_index, const PageDisplay& display,
                          const DrawFn& draw_fn) {
  PdfCanvas canvas(display.width, display.height);
  draw_fn(canvas, display.width, display.height);
  QPDFPageObjectHelper page = page_at(pdf, page_index);
  // Canvas space is display space with y flipped upward; the form's matrix carries it into the
  // page's user space, so whatever /Rotate, crop box or media box origin the page has, the
  // marks come out upright where they were placed, clipped to the visible page.
  const Matrix flip{1, 0, 0, -1, 0, display.height};
  place_on_page(page, canvas.to_form_xobject(pdf, flip.then(display.display_to_user)));
  return canvas.content();
}

// The number after "/Fx" in an overlay's resource name; -1 for any other name.
long overlay_number(const std::string& name) {
  if (name.size() < 4 || name.rfind("/Fx", 0) != 0) return -1;
  long n = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || n > 100000000) return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// Of the overlays the page draws from its own resources, the last placed whose content is
// `content`; none when there is none.
std::optional<QPDFObjectHandle> overlay_drawing(QPDFPageObjectHelper& page,
                                                const std::string& content) {
  QPDFObjectHandle resources = page.getObjectHandle().getKey("/Resources");
  if (resources.isStream()) resources = resources.getDict();
  if (!resources.isDictionary()) return std::nullopt;
  QPDFObjectHandle xobjects = resources.getKey("/XObject");
  if (!xobjects.isDictionary()) return std::nullopt;
  std::optional<QPDFObjectHandle> found;
  long latest = -1;
  for (auto& [name, form] : xobjects.ditems()) {
    const long number = overlay_number(name);
    if (number <= latest || !form.isStream() ||
        !form.getDict().getKey("/Subtype").isNameAndEquals("/Form")) {
      continue;
    }
    try {
      const auto data = form.getStreamData(qpdf_dl_generalized);
      if (data->getSize() == content.size() &&
          std::equal(content.begin(), content.end(), data->getBuffer())) {
        found = form;
        latest = number;
      }
    } catch (const std::exception&) {
      // A stream that cannot be read is none of ours.
    }
  }
  return found;
}

}  // namespace

std::string PDFBackend::overlay(int page_index, const DrawFn& draw_fn) {
  // The renderer's own mapping, so marks land exactly where the rendered page shows the point.
  const PageDisplay display = page_display(page_index);
  auto pdf = load();
  std::string content = place_drawing(*pdf, page_index, display, draw_fn);
  _atomic_writer(*pdf);
  return content;
}

std::string PDFBackend::add_marks(int page_index, const PageMarks& marks) {
  return overlay(page_index, [&](PdfCanvas& canvas, double, double) { marks.draw(canvas); });
}

std::string PDFBackend::replace_marks(int page_index, const std::string& previous,
                                      const PageMarks& marks) {
  const PageDisplay display = page_display(page_index);
  auto pdf = load();
  if (!previous.empty()) {
    QPDFPageObjectHelper page = page_at(*pdf, page_index);
    if (auto old = overlay_drawing(page, previous)) {
      // Emptied rather than unlisted: the page's content still names it, and an empty form draws
      // nothing. Its fonts are no longer reachable and leave at the write.
      old->replaceStreamData("", QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
      old->getDict().replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    }
  }
  std::string content = place_drawing(
      *pdf, page_index, display, [&](PdfCanvas& canvas, double, double) { marks.draw(canvas); });
  _atomic_writer(*pdf);
  return content;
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
