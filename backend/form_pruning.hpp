#pragma once

#include <qpdf/QPDFObjectHandle.hh>
#include <vector>

class QPDF;

namespace paperwren {

// Takes widgets that no longer sit on any page out of the form's field tree: each leaves its
// parent's /Kids (or /Fields), and a field left without kids leaves its own parent in turn.
// Fields that keep a widget elsewhere stay.
void detach_widgets(QPDF& pdf, const std::vector<QPDFObjectHandle>& widgets);

}  // namespace paperwren
