#pragma once

#include <string>

#include "platform/geometry.hpp"

namespace paperwren {

class PageView;
class RedactionMarks;

// Draws one pending redaction mark on the page canvas and returns its item id.
std::string draw_redaction_mark(const PageView& view, const PageRect& r);
// Every pending mark of the shown page stays visible, so the user always sees what Apply
// Redactions will destroy.
void draw_pending_redactions(const PageView& view, const RedactionMarks& marks);

}  // namespace paperwren
