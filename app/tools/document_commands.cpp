// The commands that act on the current page or the whole document: secure redaction,
// sanitizing, protected copies, rotation and page deletion.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/busy.hpp"
#include "app/tools/document_command.hpp"
#include "platform/renderer/renderer.hpp"
#include "security/secure_pdf.hpp"

namespace paperwren {

namespace {

// "a, b and c".
std::string spoken_list(const std::vector<std::string>& items) {
  std::string list;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) list += i + 1 == items.size() ? " and " : ", ";
    list += items[i];
  }
  return list;
}

// The sentences that name what the document lost besides the page, when it lost anything.
std::string removed_with_rebuild(const RedactionReport& report) {
  std::string text;
  const auto& fields = report.removed_fields;
  if (!fields.empty()) {
    // A form page can hold dozens of fields: the box names the first ones and counts the rest.
    constexpr size_t NAMED = 10;
    std::vector<std::string> shown(fields.begin(), fields.begin() + std::min(fields.size(), NAMED));
    if (fields.size() > NAMED) shown.push_back(std::to_string(fields.size() - NAMED) + " more");
    text += fields.size() == 1 ? "\n\n1 form field on this page was removed: "
                               : "\n\n" + std::to_string(fields.size()) +
                                     " form fields on this page were removed: ";
    text += spoken_list(shown) + ".";
  }
  if (!report.removed.empty()) {
    text += "\n\nThe rebuilt document no longer holds the original's " +
            spoken_list(report.removed) + ".";
  }
  return text;
}

// Said when the trimming kept what unreadable content names: the user is never told that
// something was removed that may still be there.
std::string may_remain(const char* page) {
  return std::string("Objects that the ") + page +
         " page used may still be in the file: content of another page could not be read, so "
         "everything it names was kept.";
}

std::string page_where(int page) { return "page " + std::to_string(page + 1); }

// The page image's resolution, which the page's size or the time may have brought down.
std::string resolution_used(int dpi) {
  std::string text = " The page image was made at " + std::to_string(dpi) + " dpi";
  if (dpi < DEFAULT_REDACTION_DPI) {
    text += " (" + std::to_string(DEFAULT_REDACTION_DPI) +
            " dpi would not have fitted the time or memory a redaction may take)";
  }
  return text + ".";
}

// The page image gets at least this long even when the redaction used up the bound: the work
// copy has changed by then, and a page drawn slightly late beats one drawn again from scratch.
constexpr std::chrono::milliseconds LEAST_IMAGE_TIME{250};

}  // namespace

void run_document_command(App& app, const DocumentCommand& command) {
  CommandRun run;
  run.page = app.page();
  run.where = page_where(app.page());
  if (command.ready && !command.ready(app, run)) return;
  if (!app.session().work()) return;
  if (command.question && !app.dialogs().ask_yes_no(command.question_title, command.question(app)))
    return;
  if (command.edits && !app.confirm_edit()) return;
  std::optional<std::string> failure;
  {
    std::optional<BusyWindow> busy;
    if (command.busy) busy.emplace(app, command.busy(run));
    try {
      if (command.edits) {
        const PageChange change =
            app.session().apply(command.label, [&] { return command.edit(app, run); });
        app.show_change(change, std::move(run.image), run.scale);
      } else {
        command.edit(app, run);
      }
      app.set_status(command.done(run));
    } catch (const std::exception& error) {
      // Undo takes back whatever part of the edit was written; the view shows what is there.
      // A work copy the edit broke may not draw either: the user hears of the edit's failure.
      if (command.edits) {
        try {
          app.show_change(PageChange::document());
        } catch (const std::exception&) {
        }
      }
      const std::string why =
          command.explain ? command.explain(app, error)
                          : app.naming_user_file(error.what(), app.session().path().value_or(""));
      if (command.failed) app.set_status(command.failed(run, why));
      if (!command.error_title.empty()) failure = why;
    }
  }
  if (failure) {
    app.dialogs().show_error(command.error_title, *failure);
    return;
  }
  if (command.after) command.after(app, run);
}

DocumentCommand rotate_command(int degrees) {
  DocumentCommand command;
  command.label = "Rotate Page";
  command.ready = [](App& app, CommandRun& run) {
    if (!app.session().work()) return false;
    // The marks turn with the page, measured on the page as shown before the turn.
    const PageDisplay before = app.session().page_display(run.page);
    run.width = before.width;
    run.height = before.height;
    return true;
  };
  command.busy = [](const CommandRun& run) { return "Rotating " + run.where + "\u2026"; };
  command.edit = [degrees](App& app, CommandRun& run) {
    app.session().backend().rotate(run.page, degrees);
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

const DocumentCommand DELETE_PAGE{
    .label = "Delete Page",
    .ready =
        [](App& app, CommandRun&) {
          return app.session().work() && app.session().backend().page_count() > 1;
        },
    .question_title = "Delete",
    .question = [](App&) { return std::string("Delete this page?"); },
    .busy = [](const CommandRun& run) { return "Deleting " + run.where + "\u2026"; },
    .edit =
        [](App& app, CommandRun& run) {
          const PageDeletion deletion = app.session().backend().delete_page(run.page);
          const int count = app.session().backend().page_count();
          run.outcome = std::to_string(count) + (count == 1 ? " page remains." : " pages remain.");
          if (deletion.objects_may_remain) run.warning = may_remain("deleted");
          return PageChange::removed(run.page);
        },
    .done = [](const CommandRun& run) { return "Deleted " + run.where + "; " + run.outcome; },
    .failed = [](const CommandRun& run,
                 const std::string& why) { return "Could not delete " + run.where + ": " + why; },
    .after =
        [](App& app, const CommandRun& run) {
          if (!run.warning.empty()) app.dialogs().show_info("Delete Page", run.warning);
        },
};

const DocumentCommand SANITIZE{
    .label = "Sanitize",
    .question_title = "Sanitize PDF",
    .question =
        [](App&) {
          return std::string(
              "Remove document metadata, embedded files, JavaScript/open actions, "
              "and rewrite the PDF?\n\nVisible annotations will be kept.");
        },
    .busy = [](const CommandRun&) { return std::string("Sanitizing the document\u2026"); },
    .edit =
        [](App& app, CommandRun& run) {
          const SanitizeReport report = sanitize_pdf(*app.session().work(), {.annotations = false});
          app.session().reopen_work();
          run.outcome = report.empty() ? std::string() : report.summary();
          return PageChange::document();
        },
    // Only what was there is named: a user who reads "scripts removed" trusts the file.
    .done =
        [](const CommandRun& run) {
          return run.outcome.empty()
                     ? std::string("Sanitized: no metadata, embedded files or scripts were found.")
                     : "Sanitized: removed " + run.outcome + ".";
        },
    .failed = [](const CommandRun&,
                 const std::string&) { return std::string("The document was not sanitized."); },
    .error_title = "Sanitize Failed",
    .after =
        [](App& app, const CommandRun& run) {
          app.dialogs().show_info("Sanitize PDF",
                                  run.outcome.empty()
                                      ? "Sanitization completed.\n\nThe document held no metadata, "
                                        "embedded files or scripts to remove."
                                      : "Sanitization completed.\n\nRemoved " + run.outcome + ".");
        },
};

const DocumentCommand APPLY_REDACTIONS{
    .label = "Apply Redactions",
    .ready =
        [](App& app, CommandRun& run) {
          if (app.session().redactions().for_page(run.page).empty()) {
            const auto elsewhere = app.session().redactions().pages();
            app.dialogs().show_info(
                "Secure Redaction",
                elsewhere.empty() ? "No redactions are marked on this page."
                                  : "No redactions are marked on this page. Marks are pending on " +
                                        page_list_text(elsewhere) + ".");
            return false;
          }
          if (!app.session().work())
            return false;  // marks without a document cannot be burned anywhere
          // The page keeps its shown size, so the view's scale for it stands.
          run.scale = app.drawing_scale(run.page);
          return true;
        },
    .question_title = "Apply Secure Redactions",
    .question =
        [](App&) {
          return std::string(
              "This permanently removes the underlying content in the marked regions.\n\n"
              "For reliability, Paperwren will flatten this page to a high-resolution image. Text "
              "on this page will no longer be searchable or selectable.\n\n"
              "Continue?");
        },
    .busy = [](const CommandRun& run) { return "Applying redactions to " + run.where + "\u2026"; },
    // Undo must take back exactly the redaction, under its own name, and make its marks pending
    // again. A check that fails keeps the snapshot: the page was rewritten.
    .edit =
        [](App& app, CommandRun& run) {
          const std::string work = *app.session().work();
          const int page = run.page;
          const auto rects = app.session().redactions().for_page(page);
          // One time bound for the whole command: the redaction plans its resolution for the
          // check and the new page image that follow it, and those get what it left.
          const auto deadline = redaction_now() + render_time_limit();
          RedactionReport report;
          try {
            report = secure_redact_raster(work, page, rects, DEFAULT_REDACTION_DPI, deadline);
          } catch (...) {
            app.discard_checkpoint();  // the work copy is as it was
            throw;
          }
          // The check and the new page image only read the rewritten file, so the image (the
          // slow part: the page is now one large picture) is drawn on another thread meanwhile,
          // from a reading of its own. It is shown only once the check has passed; one not drawn
          // in time is left to the page view.
          const auto left =
              std::chrono::duration_cast<std::chrono::milliseconds>(deadline - redaction_now());
          auto drawing = std::async(std::launch::async, [work, page, scale = run.scale, left] {
            return RenderDocument(work).render(page, scale, std::max(left, LEAST_IMAGE_TIME));
          });
          const VerifyResult result = app.redaction_check()(work, page, rects);
          try {
            run.image = drawing.get();
          } catch (const RenderTimeout&) {
          }
          if (!result.ok) throw std::runtime_error(result.message);
          app.session().reopen_work();
          run.outcome = result.message +
                        "\n\nThe marked content was burned into a flattened page and the "
                        "original page content stream was discarded." +
                        resolution_used(report.dpi) + removed_with_rebuild(report) +
                        (report.objects_may_remain ? "\n\n" + may_remain("redacted") : "");
          return PageChange::flattened(page);
        },
    .done = [](const CommandRun& run) { return "Redactions applied to " + run.where + "."; },
    .failed = [](const CommandRun& run,
                 const std::string&) { return "Redactions not applied to " + run.where + "."; },
    .error_title = "Secure Redaction Failed",
    // Marks on other pages stay pending, and their content stays in the document: say so.
    .after =
        [](App& app, const CommandRun& run) {
          app.dialogs().show_info(
              "Secure Redaction",
              run.outcome + pending_marks_note(app.session().redactions().pages()));
        },
};

namespace {

struct NamedCommand {
  const char* name;
  DocumentCommand command;
};

const std::vector<NamedCommand>& document_commands() {
  static const std::vector<NamedCommand> table = {
      {"Apply Redactions", APPLY_REDACTIONS}, {"Sanitize", SANITIZE},
      {"Rotate Left", rotate_command(-90)},   {"Rotate Right", rotate_command(90)},
      {"Delete Page", DELETE_PAGE},
  };
  return table;
}

}  // namespace

void run_document_command(App& app, const std::string& name) {
  for (const auto& row : document_commands()) {
    if (name == row.name) return run_document_command(app, row.command);
  }
  throw std::logic_error("No document command is named " + name + ".");
}

void App::apply_redactions() { run_document_command(*this, APPLY_REDACTIONS); }

void App::sanitize() { run_document_command(*this, SANITIZE); }

void App::protect() {
  if (!session_.work()) return;
  if (!confirm_unapplied_redactions("Write the protected copy")) return;
  // The password lives only in these locals: it is handed to the encryption and nowhere else.
  const auto password =
      dialogs_->ask_string("Protect PDF", "Enter a password for the protected copy:", true);
  if (!password || password->empty()) return;
  const auto confirmation = dialogs_->ask_string("Protect PDF", "Confirm password:", true);
  if (!confirmation || *confirmation != *password) {
    dialogs_->show_error("Protect PDF", "Passwords do not match.");
    return;
  }
  const std::string target =
      dialogs_->save_file({"Save Protected Copy", {{"PDF", "*.pdf"}}, ".pdf"});
  if (target.empty()) return;
  const std::string name = std::filesystem::path(target).filename().string();
  run_document_command(
      *this,
      {.edits = false,
       .busy = [&](const CommandRun&) { return "Writing the protected copy " + name + "\u2026"; },
       .edit =
           [&](App& app, CommandRun&) {
             encrypt_copy(*app.session().work(), target, *password);
             return PageChange::document();
           },
       .done = [&](const CommandRun&) { return "Protected copy written: " + name + "."; },
       .failed = [](const CommandRun&,
                    const std::string&) { return std::string("No protected copy was written."); },
       .error_title = "Protect PDF Failed",
       .after =
           [](App& app, const CommandRun&) {
             app.dialogs().show_info("Protect PDF", "Encrypted copy created successfully.");
           }});
}

void App::rotate(int degrees) { run_document_command(*this, rotate_command(degrees)); }

void App::delete_page() { run_document_command(*this, DELETE_PAGE); }

}  // namespace paperwren
