#include "backend/form_pruning.hpp"

#include <qpdf/QPDF.hh>

namespace paperwren {

namespace {

// Removes every element referring to `node` from `array`; says whether one was found.
bool remove_from(QPDFObjectHandle array, QPDFObjectHandle node) {
  if (!array.isArray() || !node.isIndirect()) return false;
  bool found = false;
  for (int i = array.getArrayNItems() - 1; i >= 0; --i) {
    if (array.getArrayItem(i).getObjGen() == node.getObjGen()) {
      array.eraseItem(i);
      found = true;
    }
  }
  return found;
}

}  // namespace

void detach_widgets(QPDF& pdf, const std::vector<QPDFObjectHandle>& widgets) {
  QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
  if (!form.isDictionary()) return;
  QPDFObjectHandle fields = form.getKey("/Fields");
  for (const auto& widget : widgets) {
    QPDFObjectHandle node = widget;
    // Bounded so that a damaged /Parent cycle cannot loop forever.
    for (int depth = 0; depth < 64 && node.isDictionary(); ++depth) {
      QPDFObjectHandle parent = node.getKey("/Parent");
      if (!parent.isDictionary()) {
        remove_from(fields, node);
        break;
      }
      QPDFObjectHandle kids = parent.getKey("/Kids");
      remove_from(kids, node);
      if (kids.isArray() && kids.getArrayNItems() > 0) break;
      node = parent;
    }
  }
}

}  // namespace paperwren
