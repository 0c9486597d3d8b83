#pragma once

#include "app/tools/tool_context.hpp"

namespace paperwren {

// Click-to-fill: a press `e` on a form widget of the shown page edits that one field. True when
// the press was on a widget, which then takes it whether or not the field changed.
bool fill_field_at(ToolContext& context, const tk::Event& e);

}  // namespace paperwren
