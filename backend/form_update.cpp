#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>

#include <map>
#include <set>

#include "backend/form_errors.hpp"
#include "backend/form_names.hpp"
#include "backend/pdf_backend.hpp"

namespace paperwren {

namespace {

// The field a widget's value goes to: the widget itself when it carries both /FT and /T,
// else its parent.
std::optional<QPDFObjectHandle> update_target(QPDFObjectHandle widget) {
  if (widget.hasKey("/FT") && widget.hasKey("/T")) return widget;
  QPDFObjectHandle parent = widget.getKey("/Parent");
  if (parent.isDictionary()) return parent;
  return std::nullopt;
}

bool matches(QPDFObjectHandle field, const std::string& name) {
  QPDFObjectHandle t = field.getKey("/T");
  if (t.isString() && t.getUTF8Value() == name) return true;
  try {
    return qualified_name(field) == name;
  } catch (const std::exception&) {
    return false;
  }
}

std::string field_label(const std::string& name) { return "\"" + name + "\""; }

void set_check_box(QPDFObjectHandle field, QPDFObjectHandle widget, const std::string& name,
                   const std::string& value) {
  QPDFObjectHandle normal = widget.getKey("/AP").getKey("/N");
  if (!widget.getKey("/AP").isDictionary() || !normal.isDictionary()) {
    throw FormUpdateError("The check box " + field_label(name) +
                          " has no appearance states to show its value.");
  }
  std::string state = value.starts_with("/") ? value : "/" + value;
  if (!normal.hasKey(state)) state = "/Off";
  const auto state_name = QPDFObjectHandle::newName(state);
  widget.replaceKey("/AS", state_name);
  widget.replaceKey("/V", state_name);
  // A button's value is a name; a text string there would read as unchecked in viewers.
  field.replaceKey("/V", state_name);
}

void update_widget(QPDFObjectHandle widget, const std::string& name, const std::string& value) {
  auto target = update_target(widget);
  if (!target || !matches(*target, name)) return;
  QPDFObjectHandle field = *target;
  QPDFFormFieldObjectHelper helper(field);
  const std::string type = helper.getFieldType();
  if (type == "/Ch") field.removeKey("/I");
  field.replaceKey("/V", QPDFObjectHandle::newUnicodeString(value));
  if (type == "/Btn") {
    set_check_box(field, widget, name, value);
  } else if (type == "/Tx" || type == "/Ch") {
    QPDFAnnotationObjectHelper annotation(widget);
    helper.generateAppearance(annotation);
  }
}

// Sets every matching field's value on the document's widgets.
void apply_field_values(QPDF& pdf, const std::map<std::string, std::string>& wanted) {
  QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
  if (!form.isDictionary()) {
    throw FormUpdateError("The document has no interactive form, so its fields cannot be updated.");
  }
  if (!form.getKey("/Fields").isArray()) {
    throw FormUpdateError("The document's form has no list of fields, so they cannot be updated.");
  }
  for (QPDFObjectHandle page : pdf.getAllPages()) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (auto& annot : annots.aitems()) {
      if (!is_widget(annot)) continue;
      for (const auto& [name, value] : wanted) update_widget(annot, name, value);
    }
  }
}

}  // namespace

std::vector<std::string> PDFBackend::update_fields(const std::map<std::string, std::string>& values) {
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
        auto name = widget_field_name(annot);
        if (name && values.contains(text_form(*name))) before.insert(text_form(*name));
      } catch (const std::exception&) {
        // Skipped: it cannot be read as a field's annotation.
      }
    }
  }
  apply_field_values(*pdf, values);
  _atomic_writer(*pdf);

  std::vector<std::string> missing;
  for (const auto& [name, value] : values) {
    if (!before.contains(name)) missing.push_back("Field not updated: " + name);
  }
  return missing;
}

}  // namespace paperwren
