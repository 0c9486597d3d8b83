#include <qpdf/QPDF.hh>

#include <map>

#include "backend/form_names.hpp"
#include "backend/page_access.hpp"
#include "backend/pdf_backend.hpp"

namespace paperwren {

namespace {

// The elements of a page's /Annots, resolved; none when it has no such array.
std::vector<QPDFObjectHandle> annotations_of(QPDFObjectHandle page) {
  QPDFObjectHandle annots = page.getKey("/Annots");
  if (!annots.isArray()) return {};
  return annots.getArrayAsVector();
}

std::string on_state(QPDFObjectHandle widget) {
  QPDFObjectHandle ap = widget.getKey("/AP");
  if (!ap.isDictionary()) return "/Yes";
  QPDFObjectHandle normal = ap.getKey("/N");
  if (!is_non_empty(normal) || !normal.isDictionary()) return "/Yes";
  for (const auto& key : normal.getKeys()) {
    if (key != "/Off") return key;
  }
  return "/Yes";
}

}  // namespace

std::vector<FormFieldInfo> PDFBackend::form_fields() const {
  auto pdf = load();
  std::vector<FormFieldInfo> found;
  std::map<std::string, size_t> index;
  try {
    for (auto& [name, node] : field_tree(*pdf).value_or(
             std::vector<std::pair<std::string, QPDFObjectHandle>>{})) {
      FormFieldInfo info{name, "", "", std::nullopt};
      if (auto v = non_empty_entry(node, "/V")) info.value = text_form(*v);
      if (auto ft = non_empty_entry(node, "/FT")) info.type = text_form(*ft);
      if (auto [it, added] = index.try_emplace(name, found.size()); added) {
        found.push_back(info);
      } else {
        found[it->second] = info;
      }
    }
  } catch (const std::exception&) {
    // A damaged field tree still leaves the widgets on the pages to be found below.
  }
  const auto& pages = pdf->getAllPages();
  for (size_t p = 0; p < pages.size(); ++p) {
    for (auto& annot : annotations_of(pages[p])) {
      try {
        if (!is_widget(annot)) continue;
        auto raw = widget_field_name(annot);
        if (!raw) continue;
        const std::string name = text_form(*raw);
        auto [it, added] = index.try_emplace(name, found.size());
        if (added) {
          found.push_back({name, widget_field_value(annot), widget_field_type(annot),
                           static_cast<int>(p)});
        } else if (!found[it->second].page) {
          found[it->second].page = static_cast<int>(p);
        }
      } catch (const std::exception&) {
        // One unreadable annotation does not hide the others.
      }
    }
  }
  return found;
}

std::vector<FormWidgetInfo> PDFBackend::form_widgets(std::optional<int> page_index) const {
  auto pdf = load();
  const auto& pages = pdf->getAllPages();
  size_t first = 0, last = pages.size();
  if (page_index) {
    page_at(*pdf, *page_index);
    first = static_cast<size_t>(*page_index);
    last = first + 1;
  }
  std::vector<FormWidgetInfo> widgets;
  for (size_t p = first; p < last; ++p) {
    for (auto& annot : annotations_of(pages[p])) {
      try {
        if (!is_widget(annot)) continue;
        auto name = widget_field_name(annot);
        QPDFObjectHandle rect = annot.getKey("/Rect");
        if (!rect.isArray()) continue;
        FormWidgetInfo info;
        // With no name from its field, the widget's own /T counts even when it is empty.
        if (name) {
          info.name = text_form(*name);
        } else if (annot.getKey("/T").isNull()) {
          continue;
        } else {
          info.name = text_form(annot.getKey("/T"));
        }
        info.value = widget_field_value(annot);
        info.type = widget_field_type(annot);
        info.page = static_cast<int>(p);
        for (auto& v : rect.aitems()) {
          if (!v.isNumber()) throw std::runtime_error("non-numeric /Rect");
          info.rect.push_back(v.getNumericValue());
        }
        if (info.type == "/Btn") info.on_value = on_state(annot);
        widgets.push_back(std::move(info));
      } catch (const std::exception&) {
        // Left out, as a widget the page cannot show properly.
      }
    }
  }
  return widgets;
}

}  // namespace paperwren
