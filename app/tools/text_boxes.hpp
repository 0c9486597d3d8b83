#pragma once

#include <optional>

#include "app/tools/tool_context.hpp"

namespace paperwren {

// The "Add Text" dialog for a text box at (`x`, `y`) on the shown page, `width` x `height`
// points (none or 0: a box as large as the text, at the clicked point). Its text reaches the
// page when the dialog is confirmed.
void open_text_editor(ToolContext& context, double x, double y,
                      std::optional<double> width = std::nullopt,
                      std::optional<double> height = std::nullopt);
// The edit dialog of the text box under the double-click `e`, if one placed in this run is
// there; otherwise the status line says that only those can be edited.
void edit_text_at(ToolContext& context, const tk::Event& e);

}  // namespace paperwren
