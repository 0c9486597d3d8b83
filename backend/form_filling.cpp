#include <algorithm>
#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <set>

#include "backend/field_paint.hpp"
#include "backend/form_names.hpp"
#include "backend/form_pruning.hpp"
#include "backend/pdf_backend.hpp"

namespace paperwren {

namespace {

using Values = std::map<std::string, std::string>;

// The name a widget is filled under, when `values` has an entry for it.
std::optional<std::string> given_name(QPDFObjectHandle annot, const Values& values) {
  if (!is_widget(annot)) return std::nullopt;
  auto name = widget_name(annot);
  if (!name || !values.contains(*name)) return std::nullopt;
  return name;
}

std::string as_state(const std::string& value) {
  return value.starts_with("/") ? value : "/" + value;
}

// The on-states of the given button fields' widgets, by field name, over the whole document.
std::map<std::string, std::set<std::string>> button_states(QPDF& pdf, const Values& values) {
  std::map<std::string, std::set<std::string>> states;
  for (QPDFObjectHandle page : pdf.getAllPages()) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (auto& annot : annots.aitems()) {
      try {
        auto name = given_name(annot, values);
        if (name && widget_field_type(annot) == "/Btn")
          states[*name].insert(button_on_state(annot));
      } catch (const std::exception&) {
        // Left to the collection below, which skips it as well.
      }
    }
  }
  return states;
}

// What becomes of one given widget.
struct Outcome {
  std::string name;
  std::vector<FieldPaint> paints;
  // Painted: the widget leaves the page. Otherwise it stays as it is and its name is reported.
  bool painted = true;
};

std::optional<Outcome> outcome_of(QPDFObjectHandle annot, const Values& values,
                                  const std::map<std::string, std::set<std::string>>& states) {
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
  const std::string& value = values.at(*name);
  const std::string type = widget_field_type(annot);
  Outcome out{*name, {}, true};
  // A signature is never covered with text; a push button holds no value and keeps its face.
  if (type == "/Sig" || is_push_button(annot)) {
    out.painted = false;
    return out;
  }
  if (type == "/Btn") {
    // A value naming one of the field's states marks only the widgets of that state (one button
    // of a radio group); a field with a single state is a check box, marked by any marked value.
    const auto& own = states.at(*name);
    const std::string state = as_state(value);
    const bool marked = own.contains(state) ? button_on_state(annot) == state : own.size() <= 1;
    if (!marked) return out;
    if (auto paint = field_paint(type, value, r[0], r[1], r[2], r[3])) out.paints.push_back(*paint);
    return out;
  }
  const long long flags = widget_field_flags(annot);
  const bool password = type == "/Tx" && (flags & FIELD_PASSWORD) != 0;
  const std::string shown = password ? masked_text(value) : value;
  // A multiple-selection list shows its chosen values one per line.
  const bool multiline = type == "/Tx"   ? (flags & FIELD_MULTILINE) != 0
                         : type == "/Ch" ? value.find_first_of("\r\n") != std::string::npos
                                         : false;
  if (multiline) {
    auto lines = multiline_paint(shown, r[0], r[1], r[2], r[3]);
    if (!lines) {
      out.painted = false;
      return out;
    }
    out.paints = std::move(*lines);
    return out;
  }
  if (auto paint = field_paint(type, shown, r[0], r[1], r[2], r[3])) out.paints.push_back(*paint);
  return out;
}

// A canvas over the page's media box in user space, so painted values are clipped to the page
// itself wherever its media box starts.
void paint_page(QPDFPageObjectHelper& page, const std::vector<FieldPaint>& paints) {
  QPDFObjectHandle::Rectangle box = page.getMediaBox(false).getArrayAsRectangle();
  const double llx = std::min(box.llx, box.urx), lly = std::min(box.lly, box.ury);
  PdfCanvas canvas(std::abs(box.urx - box.llx), std::abs(box.ury - box.lly));
  canvas.set_fill_color({0, 0, 0});
  for (const auto& paint : paints) {
    canvas.set_font(paint.font, paint.size);
    canvas.draw_string(paint.x - llx, paint.y - lly, paint.text);
  }
  QPDF& pdf = *page.getObjectHandle().getOwningQPDF();
  place_on_page(page, canvas.to_form_xobject(pdf, Matrix{1, 0, 0, 1, llx, lly}));
}

// A value that could not be painted stays in its live field, so nothing typed is lost.
void keep_value(QPDF& pdf, QPDFObjectHandle annot, const std::string& value) {
  QPDFObjectHandle field = terminal_field(annot);
  field.replaceKey("/V", stored_value(annot, value));
  QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
  if (form.isDictionary()) form.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
}

}  // namespace

std::vector<std::string> PDFBackend::fill_and_flatten_fields(
    const std::map<std::string, std::string>& values) {
  auto pdf = load();
  const auto states = button_states(*pdf, values);
  std::set<std::string> filled;
  std::set<std::string> left_unpainted;
  std::vector<QPDFObjectHandle> removed;
  for (QPDFObjectHandle page_obj : pdf->getAllPages()) {
    QPDFObjectHandle annots = page_obj.getKey("/Annots");
    if (!annots.isArray()) continue;
    const auto elements = annots.getArrayAsVector();
    std::vector<FieldPaint> paints;
    std::set<size_t> kept_given;
    bool any = false;
    for (size_t i = 0; i < elements.size(); ++i) {
      try {
        auto outcome = outcome_of(elements[i], values, states);
        if (!outcome) continue;
        if (!outcome->painted) {
          kept_given.insert(i);
          left_unpainted.insert(outcome->name);
          if (widget_field_type(elements[i]) != "/Sig" && !is_push_button(elements[i])) {
            keep_value(*pdf, elements[i], values.at(outcome->name));
          }
          continue;
        }
        any = true;
        filled.insert(outcome->name);
        paints.insert(paints.end(), outcome->paints.begin(), outcome->paints.end());
      } catch (const std::exception&) {
        // An unreadable widget is not painted; it still leaves the page below.
      }
    }
    if (!any) continue;
    QPDFPageObjectHelper page(page_obj);
    paint_page(page, paints);

    auto kept = QPDFObjectHandle::newArray();
    for (size_t i = 0; i < elements.size(); ++i) {
      bool drop = false;
      try {
        drop = !kept_given.contains(i) && given_name(elements[i], values).has_value();
      } catch (const std::exception&) {
        // Kept when it cannot be examined.
      }
      if (drop) {
        removed.push_back(elements[i]);
      } else {
        kept.appendItem(elements[i]);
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
  drop_xfa(*pdf);
  _atomic_writer(*pdf);

  std::vector<std::string> unpainted;
  for (const auto& [name, value] : values) {
    if (!filled.contains(name) || left_unpainted.contains(name)) unpainted.push_back(name);
  }
  return unpainted;
}

}  // namespace paperwren
