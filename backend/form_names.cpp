#include "backend/form_names.hpp"

#include <qpdf/QPDF.hh>

#include <set>
#include <stdexcept>

namespace paperwren {

namespace {

// Deeper field trees than this are taken as damaged rather than walked.
constexpr int kMaxFieldDepth = 64;

void walk(QPDFObjectHandle node, std::set<QPDFObjGen>& seen,
          std::vector<std::pair<std::string, QPDFObjectHandle>>& out, int depth) {
  if (!node.isDictionary()) return;
  if (depth > kMaxFieldDepth) throw std::runtime_error("The form's field tree is too deep.");
  if (node.isIndirect() && !seen.insert(node.getObjGen()).second) {
    throw std::runtime_error("The form's field tree has a cycle.");
  }
  if (node.hasKey("/T") || node.hasKey("/TM")) out.emplace_back(qualified_name(node), node);
  QPDFObjectHandle kids = node.getKey("/Kids");
  if (!kids.isArray()) return;
  for (auto& kid : kids.aitems()) walk(kid, seen, out, depth + 1);
}

std::string string_entry(QPDFObjectHandle dict, const std::string& key) {
  QPDFObjectHandle v = dict.getKey(key);
  return v.isString() ? v.getUTF8Value() : std::string();
}

}  // namespace

bool is_non_empty(QPDFObjectHandle v) {
  if (v.isNull()) return false;
  if (v.isString()) return !v.getStringValue().empty();
  if (v.isArray()) return v.getArrayNItems() > 0;
  if (v.isDictionary()) return !v.getKeys().empty();
  if (v.isBool()) return v.getBoolValue();
  if (v.isInteger()) return v.getIntValue() != 0;
  if (v.isReal()) return v.getNumericValue() != 0;
  return true;
}

std::optional<QPDFObjectHandle> non_empty_entry(QPDFObjectHandle dict, const std::string& key) {
  if (!dict.isDictionary()) return std::nullopt;
  QPDFObjectHandle v = dict.getKey(key);
  if (!is_non_empty(v)) return std::nullopt;
  return v;
}

std::string text_form(QPDFObjectHandle v) {
  if (v.isName()) return v.getName();
  if (v.isString()) return v.getUTF8Value();
  if (v.isInteger()) return std::to_string(v.getIntValue());
  if (v.isReal()) return v.getRealValue();
  if (v.isNull()) return "";
  if (v.isStream()) return "";
  return v.unparseResolved();
}

bool is_widget(QPDFObjectHandle annot) {
  return annot.isDictionary() && annot.getKey("/Subtype").isNameAndEquals("/Widget");
}

QPDFObjectHandle widget_field_node(QPDFObjectHandle widget) {
  if (auto parent = non_empty_entry(widget, "/Parent"); parent && is_non_empty(*parent)) {
    if (parent->isDictionary()) return *parent;
  }
  return widget;
}

std::optional<QPDFObjectHandle> widget_field_name(QPDFObjectHandle widget) {
  if (auto t = non_empty_entry(widget_field_node(widget), "/T")) return t;
  return non_empty_entry(widget, "/T");
}

std::string widget_field_type(QPDFObjectHandle widget) {
  if (auto ft = non_empty_entry(widget_field_node(widget), "/FT")) return text_form(*ft);
  if (auto ft = non_empty_entry(widget, "/FT")) return text_form(*ft);
  return "";
}

std::string widget_field_value(QPDFObjectHandle widget) {
  if (auto v = non_empty_entry(widget_field_node(widget), "/V")) return text_form(*v);
  if (auto v = non_empty_entry(widget, "/V")) return text_form(*v);
  return "";
}

std::string qualified_name(QPDFObjectHandle field) {
  std::vector<QPDFObjectHandle> chain;
  std::set<QPDFObjGen> seen;
  for (QPDFObjectHandle node = field; node.isDictionary(); node = node.getKey("/Parent")) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) {
      throw std::runtime_error("A form field's /Parent chain has a cycle.");
    }
    chain.push_back(node);
    if (node.hasKey("/TM")) break;
  }
  // From the outermost named ancestor inward.
  std::string name;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it == chain.rbegin()) {
      name = it->hasKey("/TM") ? string_entry(*it, "/TM") : string_entry(*it, "/T");
    } else {
      name += "." + string_entry(*it, "/T");
    }
  }
  return name;
}

std::optional<std::vector<std::pair<std::string, QPDFObjectHandle>>> field_tree(QPDF& pdf) {
  QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
  if (!form.isDictionary()) return std::nullopt;
  std::vector<std::pair<std::string, QPDFObjectHandle>> out;
  std::set<QPDFObjGen> seen;
  QPDFObjectHandle fields = form.getKey("/Fields");
  if (fields.isArray()) {
    for (auto& field : fields.aitems()) walk(field, seen, out, 0);
  }
  return out;
}

}  // namespace paperwren
