#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <map>
#include <set>

#include "backend/field_paint.hpp"
#include "backend/form_names.hpp"
#include "backend/form_pruning.hpp"
#include "backend/pdf_backend.hpp"

namespace paperwren {

namespace {

struct PaintItem {
  std::string name;
  std::string value;
  double x1, y1, x2, y2;
  std::string type;
};

// The name a widget is filled under, when `values` has an entry for it.
std::optional<std::string> given_name(QPDFObjectHandle annot,
                                      const std::map<std::string, std::string>& values) {
  if (!is_widget(annot)) return std::nullopt;
  auto raw = widget_field_name(annot);
  if (!raw) return std::nullopt;
  std::string name = text_form(*raw);
  if (!values.contains(name)) return std::nullopt;
  return name;
}

std::optional<PaintItem> paint_item(QPDFObjectHandle annot,
                                    const std::map<std::string, std::string>& values) {
  auto name = given_name(annot, values);
  if (!name) return std::nullopt;
  QPDFObjectHandle rect = annot.getKey("/Rect");
  if (!rect.isArray() || rect.getArrayNItems() != 4) return std::nullopt;
  double r[4];
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle v = rect.getArrayItem(i);
    if (!v.isNumber()) return std::nullopt;
    r[i] = v.getNumericValue();
  }
  return PaintItem{*name, values.at(*name), r[0], r[1], r[2], r[3], widget_field_type(annot)};
}

// A canvas over the page's media box in user space, so painted values are clipped to the page
// itself wherever its media box starts.
void paint_page(QPDFPageObjectHelper& page, const std::vector<PaintItem>& items) {
  QPDFObjectHandle::Rectangle box = page.getMediaBox(false).getArrayAsRectangle();
  const double llx = std::min(box.llx, box.urx), lly = std::min(box.lly, box.ury);
  PdfCanvas canvas(std::abs(box.urx - box.llx), std::abs(box.ury - box.lly));
  canvas.set_fill_color({0, 0, 0});
  for (const auto& item : items) {
    auto paint = field_paint(item.type, item.value, item.x1, item.y1, item.x2, item.y2);
    if (!paint) continue;
    canvas.set_font(paint->font, paint->size);
    canvas.draw_string(paint->x - llx, paint->y - lly, paint->text);
  }
  QPDF& pdf = *page.getObjectHandle().getOwningQPDF();
  place_on_page(page, canvas.to_form_xobject(pdf, Matrix{1, 0, 0, 1, llx, lly}));
}

}  // namespace

std::vector<std::string> PDFBackend::fill_and_flatten_fields(
    const std::map<std::string, std::string>& values) {
  auto pdf = load();
  std::set<std::string> filled;
  std::vector<QPDFObjectHandle> removed;
  for (QPDFObjectHandle page_obj : pdf->getAllPages()) {
    QPDFObjectHandle annots = page_obj.getKey("/Annots");
    if (!annots.isArray()) continue;
    const auto elements = annots.getArrayAsVector();
    std::vector<PaintItem> items;
    for (auto& annot : elements) {
      try {
        if (auto item = paint_item(annot, values)) items.push_back(std::move(*item));
      } catch (const std::exception&) {
        // An unreadable widget is not painted; it still leaves the page below.
      }
    }
    if (items.empty()) continue;
    QPDFPageObjectHelper page(page_obj);
    paint_page(page, items);
    for (const auto& item : items) filled.insert(item.name);

    auto kept = QPDFObjectHandle::newArray();
    for (auto& annot : elements) {
      bool drop = false;
      try {
        drop = given_name(annot, values).has_value();
      } catch (const std::exception&) {
        // Kept when it cannot be examined.
      }
      if (drop) {
        removed.push_back(annot);
      } else {
        kept.appendItem(annot);
      }
    }
    if (kept.getArrayNItems() > 0) {
      page_obj.replaceKey("/Annots", kept);
    } else {
      page_obj.removeKey("/Annots");
    }
  }
  // The flattened fields leave the form; every other field stays fillable.
  detach_widgets(*pdf, removed);
  _atomic_writer(*pdf);

  std::vector<std::string> unpainted;
  for (const auto& [name, value] : values) {
    if (!filled.contains(name)) unpainted.push_back(name);
  }
  return unpainted;
}

}  // namespace paperwren
