// The runner of the document commands: the steps every row of a command goes through.
#include "app/tools/document_command.hpp"

#include <optional>
#include <string>

#include "app/busy.hpp"
#include "app/model/edit_session.hpp"

namespace paperwren {

// The word is spliced into the sentence: "deleted" gives "Objects that the deleted page used may
// still be in the file…".
std::string objects_may_remain(const char* page) {
  return std::string("Objects that the ") + page +
         " page used may still be in the file: content of another page could not be read, so "
         "everything it names was kept.";
}

void run_document_command(ToolContext& context, const DocumentCommand& command) {
  CommandRun run;
  run.page = context.page();
  // The page index is zero-based and shown one-based: index 2 gives "page 3".
  run.where = "page " + std::to_string(context.page() + 1);
  // This runs before the work copy is checked, so a row can explain why nothing happens even when
  // no document is open.
  if (command.ready && !command.ready(context, run)) return;
  if (!context.session().work()) return;
  if (command.question &&
      !context.dialogs().ask_yes_no(command.question_title, command.question(context)))
    return;
  std::optional<std::string> failure;
  {
    std::optional<BusyWindow> busy;
    // This starts the busy window on demand and always returns true. A write calls it at once; an
    // edit hands it to edit_document as `allowed`.
    auto start = [&] {
      if (command.busy) busy.emplace(context, command.busy(run));
      return true;
    };
    try {
      if (command.write) {
        start();
        command.write(context, run);
      } else {
        const DocumentEdit edit{
            .run =
                [&](EditSession& session) {
                  EditOutcome outcome = PageChange::document();
                  try {
                    outcome.change =
                        session.apply(command.label, [&] { return command.edit(context, run); });
                  } catch (...) {
                    // The snapshot is dropped only for rows that mark it so, and only if the edit
                    // never set `written`; the error still propagates.
                    if (command.drops_unwritten && !run.written) session.discard_checkpoint();
                    throw;
                  }
                  outcome.image = std::move(run.image);
                  outcome.scale = run.scale;
                  return outcome;
                },
            .allowed = start,
            // Undo takes back whatever part of the edit was written; the view shows what is
            // there.
            .failure_redraws = true,
        };
        // When edit_document returns false, the command ends with no status line and no box.
        if (!context.edit_document(edit)) return;
      }
      context.set_status(command.done(run));
    } catch (const std::exception& error) {
      const std::string why =
          command.explain
              ? command.explain(context, error)
              : context.naming_user_file(error.what(), context.session().path().value_or(""));
      if (command.failed) context.set_status(command.failed(run, why));
      // The error is shown after the block, so the busy window has closed by then.
      if (!command.error_title.empty()) failure = why;
    }
  }
  if (failure) {
    context.dialogs().show_error(command.error_title, *failure);
    return;
  }
  // `after` runs only on success: every failure path returns earlier.
  if (command.after) command.after(context, run);
}

}  // namespace paperwren
