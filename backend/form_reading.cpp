/*
 * Lists a loaded document's form fields and widgets for callers of the backend. form_fields first
 * walks the field tree and records each terminal field, leaving out push buttons. It then scans
 * every page's annotations to give each field the first page where it appears and to collect the
 * on-states of buttons. A widget whose name the tree did not yield becomes a field of its own.
 * form_widgets lists the widgets of one page or of all pages, each with its rectangle. An
 * exception while reading one annotation drops only that annotation.
 */
#include <algorithm>
#include <map>
#include <qpdf/QPDF.hh>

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

// The field's own name for people (/TU), or empty.
std::string user_name_of(QPDFObjectHandle field) {
  QPDFObjectHandle tu = field.getKey("/TU");
  return tu.isString() ? tu.getUTF8Value() : std::string();
}

}  // namespace

std::vector<FormFieldInfo> PDFBackend::form_fields() const {
  auto pdf = load();
  std::vector<FormFieldInfo> found;
  std::map<std::string, size_t> index;
  // Keeps one entry per name. A repeated name overwrites the earlier entry at its first index, so
  // the list keeps first-seen order: tree names A, B, A give [A (second reading), B].
  const auto record = [&](FormFieldInfo info) -> FormFieldInfo& {
    auto [it, added] = index.try_emplace(info.name, found.size());
    if (added) {
      found.push_back(std::move(info));
    } else {
      found[it->second] = std::move(info);
    }
    return found[it->second];
  };
  try {
    for (auto& [name, node] :
         field_tree(*pdf).value_or(std::vector<std::pair<std::string, QPDFObjectHandle>>{})) {
      // A node with named kids only groups fields; its kids are the fields.
      if (!is_terminal_field(node)) continue;
      FormFieldInfo info{name, "", "", std::nullopt, {}};
      if (auto v = inherited_entry(node, "/V")) info.value = field_value_text(*v);
      if (auto ft = inherited_entry(node, "/FT")) info.type = text_form(*ft);
      auto ff = inherited_entry(node, "/Ff");
      // When /Ff is absent or not an integer the flags are 0, so the field counts as neither push
      // button, password nor multiline.
      const long long flags = ff && ff->isInteger() ? ff->getIntValue() : 0;
      if (info.type == "/Btn" && (flags & FIELD_PUSHBUTTON)) continue;
      info.password = info.type == "/Tx" && (flags & FIELD_PASSWORD) != 0;
      info.multiline = info.type == "/Tx" && (flags & FIELD_MULTILINE) != 0;
      info.user_name = user_name_of(node);
      record(std::move(info));
    }
  } catch (const std::exception&) {
    // A damaged field tree still leaves the widgets on the pages to be found below.
  }
  const auto& pages = pdf->getAllPages();
  for (size_t p = 0; p < pages.size(); ++p) {
    for (auto& annot : annotations_of(pages[p])) {
      try {
        if (!is_widget(annot) || is_push_button(annot)) continue;
        auto name = widget_name(annot);
        if (!name || name->empty()) continue;
        FormFieldInfo* info = nullptr;
        if (auto it = index.find(*name); it != index.end()) {
          info = &found[it->second];
          // Pages are scanned in order, so this keeps the lowest page that holds one of the
          // field's widgets. Entries from the tree start with no page.
          if (!info->page) info->page = static_cast<int>(p);
        } else {
          const std::string type = widget_field_type(annot);
          const long long flags = widget_field_flags(annot);
          // The widget's field is its parent where it has one (as for its name).
          QPDFObjectHandle parent = annot.getKey("/Parent");
          // A field known only from its widget takes its page, value and flags from that widget,
          // and has no on-states until the step below.
          info = &record({*name,
                          widget_field_value(annot),
                          type,
                          static_cast<int>(p),
                          {},
                          type == "/Tx" && (flags & FIELD_PASSWORD) != 0,
                          user_name_of(parent.isDictionary() ? parent : annot),
                          type == "/Tx" && (flags & FIELD_MULTILINE) != 0});
        }
        // Collects each distinct on-state over all of the field's widgets, in page order: widgets
        // with on-states /A, /B, /A give [/A, /B].
        if (info->type == "/Btn") {
          const std::string on = button_on_state(annot);
          auto& states = info->on_values;
          if (std::find(states.begin(), states.end(), on) == states.end()) states.push_back(on);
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
    // The result is unused; the call comes before the caller's index is used to read pages.
    page_at(*pdf, *page_index);
    first = static_cast<size_t>(*page_index);
    last = first + 1;
  }
  std::vector<FormWidgetInfo> widgets;
  for (size_t p = first; p < last; ++p) {
    for (auto& annot : annotations_of(pages[p])) {
      try {
        if (!is_widget(annot)) continue;
        auto name = widget_name(annot);
        QPDFObjectHandle rect = annot.getKey("/Rect");
        // A widget with no name or no /Rect array has no place to be drawn, so it is skipped.
        if (!name || !rect.isArray()) continue;
        FormWidgetInfo info;
        info.name = *name;
        info.value = widget_field_value(annot);
        info.type = widget_field_type(annot);
        info.page = static_cast<int>(p);
        for (auto& v : rect.aitems()) {
          // Throwing sends the whole widget to the catch below, so no widget is listed with a
          // partial rectangle.
          if (!v.isNumber()) throw std::runtime_error("non-numeric /Rect");
          info.rect.push_back(v.getNumericValue());
        }
        if (info.type == "/Btn") info.on_value = button_on_state(annot);
        info.push_button = is_push_button(annot);
        info.password = info.type == "/Tx" && (widget_field_flags(annot) & FIELD_PASSWORD) != 0;
        widgets.push_back(std::move(info));
      } catch (const std::exception&) {
        // Left out, as a widget the page cannot show properly.
      }
    }
  }
  return widgets;
}

}  // namespace paperwren
