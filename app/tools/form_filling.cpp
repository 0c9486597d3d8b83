// Click-to-fill: a press on a form widget of the shown page edits that one field.
#include "app/tools/form_filling.hpp"

#include <stdexcept>
#include <string>

#include "app/model/edit_session.hpp"
#include "app/model/form_widgets.hpp"
#include "app/tools/document_command.hpp"

namespace paperwren {

bool fill_field_at(ToolContext& context, const tk::Event& e) {
  EditSession& session = context.session();
  if (!session.work() || session.work()->empty()) return false;
  const auto p = context.pt(e);
  if (!p) return false;
  // Widgets are hit where they are drawn: through the page's display map, not the bare media box.
  const int page = context.page();
  const Matrix user_to_display = session.page_display(page).display_to_user.inverse();
  const auto widgets = session.backend().form_widgets(page);
  const auto hit = widget_at(widgets, user_to_display, *p);
  if (!hit) return false;
  const FormWidgetInfo& widget = widgets[*hit];
  // Print, Reset and Submit buttons run scripts or send the form away; nothing of that is done.
  if (widget.push_button) {
    context.set_status("Paperwren does not run form actions; the button \"" + widget.name +
                       "\" does nothing here.");
    return true;
  }
  // Asked before the value, which is not asked for when the edit may not go on.
  if (!context.confirm_edit()) return true;

  std::string value;
  if (widget.type == "/Btn") {
    value = clicked_button_value(widgets, *hit);
  } else {
    // Named as Fill Form names it, not by the full name of the form's tree.
    const std::string label = field_label_of(session.backend().form_fields(), widget.name);
    auto answer =
        context.dialogs().ask_string("Fill PDF Field", label, widget.password, widget.value);
    if (!answer) return true;
    value = std::move(*answer);
  }

  run_document_command(
      context,
      {.label = "Edit Form Field",
       .edit =
           [&](ToolContext& edited, CommandRun&) {
             const auto missing = edited.session().backend().update_fields({{widget.name, value}});
             if (!missing.empty()) throw std::runtime_error(join(missing, "; "));
             edited.session().reopen_work();
             return PageChange::document();
           },
       .done = [&](const CommandRun&) { return "Updated form field: " + widget.name; },
       .error_title = "Form Update Failed"});
  return true;
}

}  // namespace paperwren
