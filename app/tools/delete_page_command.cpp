// Delete Page: the shown page leaves the document, after a question.
#include <string>

#include "app/model/edit_session.hpp"
#include "app/tools/document_command.hpp"

namespace paperwren {

const DocumentCommand& delete_page_command() {
  static const DocumentCommand command{
      .label = "Delete Page",
      .ready =
          [](ToolContext& context, CommandRun&) {
            // Ready only with a work copy and more than one page, so the last page is never
            // deleted; a one-page document gets no question and no message.
            return context.session().work() && context.session().backend().page_count() > 1;
          },
      .question_title = "Delete",
      .question = [](ToolContext&) { return std::string("Delete this page?"); },
      .busy = [](const CommandRun& run) { return "Deleting " + run.where + "\u2026"; },
      .edit =
          [](ToolContext& context, CommandRun& run) {
            // This runs inside the session's snapshot taken by the runner, so Undo can bring the
            // page back.
            const PageDeletion deletion = context.session().backend().delete_page(run.page);
            // The count is read after the deletion: deleting from a 3-page document gives "2 pages
            // remain."
            const int count = context.session().backend().page_count();
            run.outcome =
                std::to_string(count) + (count == 1 ? " page remains." : " pages remain.");
            // The warning is kept for a box of its own after success, since the status line would
            // not hold it.
            if (deletion.objects_may_remain) run.warning = objects_may_remain("deleted");
            return PageChange::removed(run.page);
          },
      .done = [](const CommandRun& run) { return "Deleted " + run.where + "; " + run.outcome; },
      .failed = [](const CommandRun& run,
                   const std::string& why) { return "Could not delete " + run.where + ": " + why; },
      .after =
          [](ToolContext& context, const CommandRun& run) {
            // The box appears only when the deletion kept objects; otherwise the status line alone
            // reports it.
            if (!run.warning.empty()) context.dialogs().show_info("Delete Page", run.warning);
          },
  };
  // The row is built once, on the first call, and every caller gets the same object.
  return command;
}

}  // namespace paperwren
