#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QUtil.hh>
#include <set>

#include "backend/field_paint.hpp"
#include "backend/form_errors.hpp"
#include "backend/form_names.hpp"
#include "backend/form_pruning.hpp"
#include "backend/pdf_backend.hpp"

namespace paperwren {

namespace {

std::string field_label(const std::string& name) { return "\"" + name + "\""; }

// A widget's normal appearance states; fails for a button without them.
QPDFObjectHandle normal_states(QPDFObjectHandle widget, const std::string& name) {
  QPDFObjectHandle ap = widget.getKey("/AP");
  QPDFObjectHandle normal = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle::newNull();
  if (!normal.isDictionary()) {
    throw FormUpdateError("The radio button " + field_label(name) +
                          " has no appearance states to show its value.");
  }
  return normal;
}

// Whether a widget's normal appearances hold a state other than /Off.
bool has_on_state(QPDFObjectHandle widget) {
  QPDFObjectHandle ap = widget.getKey("/AP");
  QPDFObjectHandle normal = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle::newNull();
  if (!normal.isDictionary()) return false;
  for (const auto& key : normal.getKeys()) {
    if (key != "/Off") return true;
  }
  return false;
}

// A check box drawn without an on-state gets one: a check mark inside the widget's box as the
// on-state /Yes, beside its own /Off or an empty one.
void draw_check_states(QPDF& pdf, QPDFObjectHandle widget) {
  if (has_on_state(widget)) return;
  QPDFObjectHandle rect = widget.getKey("/Rect");
  const QPDFObjectHandle::Rectangle r =
      rect.isRectangle() ? rect.getArrayAsRectangle() : QPDFObjectHandle::Rectangle();
  const double w = std::abs(r.urx - r.llx), h = std::abs(r.ury - r.lly);
  const auto state = [&](const std::string& content) {
    auto stream = QPDFObjectHandle::newStream(&pdf, content);
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", QPDFObjectHandle::newFromRectangle({0, 0, w, h}));
    return stream;
  };
  const auto num = [](double v) { return QUtil::double_to_string(v, 3); };
  // A tick from the left middle down to the lower third and up to the upper right.
  const std::string tick = "q 0 G 1 J 1 j " + num(std::max(1.0, std::min(w, h) * 0.12)) + " w " +
                           num(w * 0.2) + " " + num(h * 0.5) + " m " + num(w * 0.42) + " " +
                           num(h * 0.25) + " l " + num(w * 0.8) + " " + num(h * 0.78) + " l S Q";
  QPDFObjectHandle ap = widget.getKey("/AP");
  QPDFObjectHandle normal = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle::newNull();
  if (!normal.isDictionary()) {
    normal = QPDFObjectHandle::newDictionary();
    auto states = QPDFObjectHandle::newDictionary();
    states.replaceKey("/N", normal);
    widget.replaceKey("/AP", states);
  }
  normal.replaceKey("/Yes", state(tick));
  if (!normal.getKey("/Off").isStream()) normal.replaceKey("/Off", state(""));
}

struct Match {
  QPDFObjectHandle field;
  std::vector<QPDFObjectHandle> widgets;
};

// Buttons are set per field: the field's /V once, to the state when one of its widgets has
// it, and each widget's /AS to that state or /Off, so a radio group shows one choice.
void set_buttons(const Match& match, const std::string& name, const std::string& value) {
  std::string state = value.starts_with("/") ? value : "/" + value;
  bool known = false;
  for (const auto& widget : match.widgets) known |= normal_states(widget, name).hasKey(state);
  if (!known) state = "/Off";
  const auto state_name = QPDFObjectHandle::newName(state);
  for (auto widget : match.widgets) {
    const bool has = normal_states(widget, name).hasKey(state);
    widget.replaceKey("/AS", has ? state_name : QPDFObjectHandle::newName("/Off"));
  }
  // A button's value is a name; a text string there would read as unchecked in viewers.
  QPDFObjectHandle field = match.field;
  field.replaceKey("/V", state_name);
}

void set_text(const Match& match, const std::string& type, const std::string& value) {
  QPDFObjectHandle field = match.field;
  if (type == "/Ch") field.removeKey("/I");
  const long long flags = widget_field_flags(match.widgets.front());
  QPDFObjectHandle stored = stored_value(match.widgets.front(), value);
  // A list with several values chosen is drawn from the first; viewers redraw it from /V.
  const std::string shown = stored.isArray() ? text_form(stored.getArrayItem(0)) : value;
  if (type != "/Tx" && type != "/Ch") {
    field.replaceKey("/V", stored);
    return;
  }
  // A password's appearance is drawn from its mask, never from the value itself.
  const bool password = type == "/Tx" && (flags & FIELD_PASSWORD) != 0;
  field.replaceKey("/V", QPDFObjectHandle::newUnicodeString(password ? masked_text(value) : shown));
  QPDFFormFieldObjectHelper helper(field);
  for (auto widget : match.widgets) {
    QPDFAnnotationObjectHelper annotation(widget);
    helper.generateAppearance(annotation);
  }
  field.replaceKey("/V", stored);
}

// The outermost field above a widget, through its /Parent chain; none on a cycle.
std::optional<QPDFObjectHandle> top_field(QPDFObjectHandle widget) {
  QPDFObjectHandle node = terminal_field(widget);
  std::set<QPDFObjGen> seen;
  for (int depth = 0; depth < 64; ++depth) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return std::nullopt;
    QPDFObjectHandle parent = node.getKey("/Parent");
    if (!parent.isDictionary() || !is_non_empty(parent)) return node;
    node = parent;
  }
  return std::nullopt;
}

// Widgets placed on pages without a form dictionary, or under one without fields listed, are
// filled through a form made for them: its fields are the widgets' outermost fields.
void ensure_form(QPDF& pdf) {
  QPDFObjectHandle root = pdf.getRoot();
  QPDFObjectHandle form = root.getKey("/AcroForm");
  QPDFObjectHandle listed_fields =
      form.isDictionary() ? form.getKey("/Fields") : QPDFObjectHandle::newNull();
  if (listed_fields.isArray() && listed_fields.getArrayNItems() > 0) return;
  auto fields = QPDFObjectHandle::newArray();
  std::set<QPDFObjGen> listed;
  bool any_widget = false;
  for (QPDFObjectHandle page : pdf.getAllPages()) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (auto& annot : annots.aitems()) {
      if (!is_widget(annot)) continue;
      any_widget = true;
      auto top = top_field(annot);
      // A field written into the page's own array has no reference to list.
      if (!top || !top->isIndirect() || !listed.insert(top->getObjGen()).second) continue;
      fields.appendItem(*top);
    }
  }
  // A document without widgets is left without a form.
  if (!form.isDictionary() && !any_widget) return;
  if (!form.isDictionary()) {
    form = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont "
        "/Helvetica /Encoding /WinAnsiEncoding >> >> >> >>"));
    root.replaceKey("/AcroForm", form);
  }
  form.replaceKey("/Fields", fields);
}

// Sets every wanted field's value on the document's widgets; returns the names of fields that
// are never written: signatures and push buttons.
std::set<std::string> apply_field_values(QPDF& pdf,
                                         const std::map<std::string, std::string>& wanted) {
  // Widgets grouped by their terminal field, in the order first met.
  std::vector<std::pair<std::string, Match>> matches;
  std::map<QPDFObjGen, size_t> by_field;
  for (QPDFObjectHandle page : pdf.getAllPages()) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (auto& annot : annots.aitems()) {
      if (!is_widget(annot)) continue;
      std::optional<std::string> name;
      try {
        name = widget_name(annot);
      } catch (const std::exception&) {
        continue;  // a /Parent cycle names no field
      }
      if (!name || !wanted.contains(*name)) continue;
      QPDFObjectHandle field = terminal_field(annot);
      // A field stored in place (not as its own object) has only this widget.
      if (!field.isIndirect()) {
        matches.push_back({*name, Match{field, {annot}}});
        continue;
      }
      auto [it, added] = by_field.try_emplace(field.getObjGen(), matches.size());
      if (added) matches.push_back({*name, Match{field, {}}});
      matches[it->second].second.widgets.push_back(annot);
    }
  }
  std::set<std::string> untouched;
  for (const auto& [name, match] : matches) {
    QPDFObjectHandle first = match.widgets.front();
    const std::string type = widget_field_type(first);
    const std::string& value = wanted.at(name);
    if (type == "/Sig" || is_push_button(first)) {
      untouched.insert(name);
    } else if (type == "/Btn") {
      if (is_check_box(first)) {
        for (const auto& widget : match.widgets) draw_check_states(pdf, widget);
      }
      set_buttons(match, name, value);
    } else {
      set_text(match, type, value);
    }
  }
  return untouched;
}

}  // namespace

std::vector<std::string> PDFBackend::update_fields(
    const std::map<std::string, std::string>& values) {
  auto pdf = load();
  ensure_form(*pdf);
  drop_xfa(*pdf);
  try {
    QPDFObjectHandle form = pdf->getRoot().getKey("/AcroForm");
    if (form.isDictionary()) form.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
  } catch (const std::exception&) {
    // Viewers that rebuild appearances anyway are served without the flag.
  }
  std::set<std::string> before;
  for (QPDFObjectHandle page : pdf->getAllPages()) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (auto& annot : annots.aitems()) {
      try {
        auto name = widget_name(annot);
        if (name && values.contains(*name)) before.insert(*name);
      } catch (const std::exception&) {
        // Skipped: it cannot be read as a field's annotation.
      }
    }
  }
  const auto untouched = apply_field_values(*pdf, values);
  _atomic_writer(*pdf);

  std::vector<std::string> missing;
  for (const auto& [name, value] : values) {
    if (!before.contains(name) || untouched.contains(name)) {
      missing.push_back("Field not updated: " + name);
    }
  }
  return missing;
}

}  // namespace paperwren
