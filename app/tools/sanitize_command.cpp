// Sanitize: metadata, embedded files and scripts leave the document, which is written again.
#include <string>

#include "app/model/edit_session.hpp"
#include "app/tools/document_command.hpp"
#include "security/secure_pdf.hpp"

namespace paperwren {

// The command is built once on first call and shared; each run keeps its own state in its
// CommandRun, not in the command.
const DocumentCommand& sanitize_command() {
  static const DocumentCommand command{
      .label = "Sanitize",
      .question_title = "Sanitize PDF",
      .question =
          [](ToolContext&) {
            return std::string(
                "Remove document metadata, embedded files, JavaScript/open actions, "
                "and rewrite the PDF?\n\nVisible annotations will be kept.");
          },
      .busy = [](const CommandRun&) { return std::string("Sanitizing the document\u2026"); },
      .edit =
          [](ToolContext& context, CommandRun& run) {
            // The annotations option is off, in line with the question's promise that visible
            // annotations are kept.
            const SanitizeReport report =
                sanitize_pdf(*context.session().work(), {.annotations = false});
            // The work copy is reopened after sanitize_pdf has worked on it, so the session reads
            // the rewritten file, and the change is reported for the whole document.
            context.session().reopen_work();
            // An empty report leaves outcome empty, which done and after both read as nothing
            // found. Otherwise the summary is what follows "removed".
            run.outcome = report.empty() ? std::string() : report.summary();
            return PageChange::document();
          },
      // Only what was there is named: a user who reads "scripts removed" trusts the file.
      .done =
          [](const CommandRun& run) {
            return run.outcome.empty()
                       ? std::string(
                             "Sanitized: no metadata, embedded files or scripts were found.")
                       : "Sanitized: removed " + run.outcome + ".";
          },
      .failed = [](const CommandRun&,
                   const std::string&) { return std::string("The document was not sanitized."); },
      .error_title = "Sanitize Failed",
      .after =
          [](ToolContext& context, const CommandRun& run) {
            // The dialog repeats the status line's wording, so the user sees the same result in
            // both places.
            context.dialogs().show_info(
                "Sanitize PDF", run.outcome.empty()
                                    ? "Sanitization completed.\n\nThe document held no metadata, "
                                      "embedded files or scripts to remove."
                                    : "Sanitization completed.\n\nRemoved " + run.outcome + ".");
          },
  };
  return command;
}

}  // namespace paperwren
