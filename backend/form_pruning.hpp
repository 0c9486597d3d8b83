#pragma once

#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <vector>

class QPDF;

namespace paperwren {

// Takes widgets that leave the document with their page out of the form's field tree: each leaves
// its parent's /Kids (or /Fields), and a field left without kids leaves its own parent in turn and
// the calculation order. A field that keeps widgets on other pages stays with them, and keeps its
// value (/V, /DV, /RV) only where one of them shows it (neither hidden nor NoView): a text or
// choice field that no remaining widget shows loses its value and those widgets' appearances, a
// button whose value names a state that no shown widget has is set to /Off. A value that an
// ancestor field passes down to kids without their own is settled by the same rule, over the
// remaining widgets that take it. Returns the names of the fields that left the form whole, in
// the order of `widgets`.
std::vector<std::string> detach_widgets(QPDF& pdf, const std::vector<QPDFObjectHandle>& widgets);

// Takes the XFA form (and the catalog's request to draw it) out of a hybrid form whose fields are
// written: from then on the fields hold the values, and a viewer that prefers XFA would show the
// XFA data's old ones, or an empty form once the fields are flattened.
void drop_xfa(QPDF& pdf);

}  // namespace paperwren
