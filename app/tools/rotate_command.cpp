// Rotate Left and Rotate Right: the shown page turns by a quarter, its marks and text boxes with
// it.
#include <string>

#include "app/model/edit_session.hpp"
#include "app/tools/document_command.hpp"

namespace paperwren {

DocumentCommand rotate_command(int degrees) {
  DocumentCommand command;
  command.label = "Rotate Page";
  command.ready = [](ToolContext& context, CommandRun& run) {
    if (!context.session().work()) return false;
    // The marks turn with the page, measured on the page as shown before the turn.
    const PageDisplay before = context.session().page_display(run.page);
    run.width = before.width;
    run.height = before.height;
    return true;
  };
  command.busy = [](const CommandRun& run) { return "Rotating " + run.where + "\u2026"; };
  command.edit = [degrees](ToolContext& context, CommandRun& run) {
    context.session().backend().rotate(run.page, degrees);
    return PageChange::turned(run.page, degrees, run.width, run.height);
  };
  command.done = [degrees](const CommandRun& run) {
    return "Rotated " + run.where + (degrees < 0 ? " to the left." : " to the right.");
  };
  command.failed = [](const CommandRun& run, const std::string& why) {
    return "Could not rotate " + run.where + ": " + why;
  };
  return command;
}

}  // namespace paperwren
