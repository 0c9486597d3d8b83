#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <set>

#include "backend/field_paint.hpp"
#include "backend/form_errors.hpp"
#include "backend/form_names.hpp"
#include "backend/pdf_backend.hpp"

namespace paperwren {

namespace {

std::string field_label(const std::string& name) { return "\"" + name + "\""; }

// A widget's normal appearance states; fails for a button without them.
QPDFObjectHandle normal_states(QPDFObjectHandle widget, const std::string& name) {
  QPDFObjectHandle ap = widget.getKey("/AP");
  QPDFObjectHandle normal = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle::newNull();
  if (!normal.isDictionary()) {
    throw FormUpdateError("The check box " + field_label(name) +
                          " has no appearance states to show its value.");
  }
  return normal;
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
  const auto stored = QPDFObjectHandle::newUnicodeString(value);
  if (type != "/Tx" && type != "/Ch") {
    field.replaceKey("/V", stored);
    return;
  }
  // A password's appearance is drawn from its mask, never from the value itself.
  const bool password =
      type == "/Tx" && (widget_field_flags(match.widgets.front()) & FIELD_PASSWORD) != 0;
  field.replaceKey("/V",
                   password ? QPDFObjectHandle::newUnicodeString(masked_text(value)) : stored);
  QPDFFormFieldObjectHelper helper(field);
  for (auto widget : match.widgets) {
    QPDFAnnotationObjectHelper annotation(widget);
    helper.generateAppearance(annotation);
  }
  field.replaceKey("/V", stored);
}

// Sets every wanted field's value on the document's widgets; returns the names of signature
// fields, which are never overwritten.
std::set<std::string> apply_field_values(QPDF& pdf,
                                         const std::map<std::string, std::string>& wanted) {
  QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
  if (!form.isDictionary()) {
    throw FormUpdateError("The document has no interactive form, so its fields cannot be updated.");
  }
  if (!form.getKey("/Fields").isArray()) {
    throw FormUpdateError("The document's form has no list of fields, so they cannot be updated.");
  }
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
  std::set<std::string> signatures;
  for (const auto& [name, match] : matches) {
    const std::string type = widget_field_type(match.widgets.front());
    const std::string& value = wanted.at(name);
    if (type == "/Sig") {
      signatures.insert(name);
    } else if (type == "/Btn") {
      set_buttons(match, name, value);
    } else {
      set_text(match, type, value);
    }
  }
  return signatures;
}

}  // namespace

std::vector<std::string> PDFBackend::update_fields(
    const std::map<std::string, std::string>& values) {
  auto pdf = load();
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
  const auto signatures = apply_field_values(*pdf, values);
  _atomic_writer(*pdf);

  std::vector<std::string> missing;
  for (const auto& [name, value] : values) {
    if (!before.contains(name) || signatures.contains(name)) {
      missing.push_back("Field not updated: " + name);
    }
  }
  return missing;
}

}  // namespace paperwren
