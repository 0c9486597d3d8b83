// Signed signature fields: the window warns before the first edit of a signed document.
#include <qpdf/QPDF.hh>
#include <set>

#include "backend/pdf_backend.hpp"
#include "backend/pdf_tree_depth.hpp"

namespace paperwren {

namespace {

QPDFObjectHandle inherited(QPDFObjectHandle node, const std::string& key) {
  std::set<QPDFObjGen> seen;
  for (int depth = 0; depth < MAX_PDF_TREE_DEPTH && node.isDictionary(); ++depth) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
    QPDFObjectHandle value = node.getKey(key);
    if (!value.isNull()) return value;
    node = node.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

bool is_signed_signature(QPDFObjectHandle node) {
  return inherited(node, "/FT").isNameAndEquals("/Sig") && !inherited(node, "/V").isNull();
}

bool any_signed_in_tree(QPDFObjectHandle fields, std::set<QPDFObjGen>& seen, int depth) {
  if (!fields.isArray() || depth > MAX_PDF_TREE_DEPTH) return false;
  for (auto& field : fields.getArrayAsVector()) {
    if (!field.isDictionary()) continue;
    if (field.isIndirect() && !seen.insert(field.getObjGen()).second) continue;
    if (is_signed_signature(field)) return true;
    if (any_signed_in_tree(field.getKey("/Kids"), seen, depth + 1)) return true;
  }
  return false;
}

}  // namespace

bool PDFBackend::has_signed_signature() const {
  auto pdf = load();
  std::set<QPDFObjGen> seen;
  QPDFObjectHandle form = pdf->getRoot().getKey("/AcroForm");
  // A signature is a form field: without a form there is nothing a reader would check, and the
  // page list of a long document is not worth reading at every open.
  if (!form.isDictionary()) return false;
  if (any_signed_in_tree(form.getKey("/Fields"), seen, 0)) return true;
  // Widgets that the form's field list misses still carry their field.
  for (QPDFObjectHandle page : pdf->getAllPages()) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (auto& annot : annots.getArrayAsVector()) {
      if (annot.isDictionary() && annot.getKey("/Subtype").isNameAndEquals("/Widget") &&
          is_signed_signature(annot)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace paperwren
