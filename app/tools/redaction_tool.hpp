#pragma once

#include <string>

#include "platform/geometry.hpp"

namespace paperwren {

class App;

// Draws one pending redaction mark on the page canvas and returns its item id.
std::string draw_redaction_mark(App& app, const PageRect& r);
// Every pending mark of the shown page stays visible, so the user always sees what Apply
// Redactions will destroy.
void draw_pending_redactions(App& app);

}  // namespace paperwren
