// Apply Redactions: the shown page's pending marks are burned into a flattened page image, the
// page's text is checked to be gone, and the user is told what the document lost with it.
#include <algorithm>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/model/edit_session.hpp"
#include "app/tools/document_command.hpp"
#include "platform/renderer/renderer.hpp"
#include "security/secure_pdf.hpp"

namespace paperwren {

namespace {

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

const DocumentCommand& apply_redactions_command() {
  static const DocumentCommand command{
      .label = "Apply Redactions",
      .ready =
          [](ToolContext& context, CommandRun& run) {
            const RedactionMarks& marks = context.session().redactions();
            if (marks.for_page(run.page).empty()) {
              const auto elsewhere = marks.pages();
              context.dialogs().show_info(
                  "Secure Redaction",
                  elsewhere.empty()
                      ? "No redactions are marked on this page."
                      : "No redactions are marked on this page. Marks are pending on " +
                            page_list_text(elsewhere) + ".");
              return false;
            }
            if (!context.session().work())
              return false;  // marks without a document cannot be burned anywhere
            // The page keeps its shown size, so the view's scale for it stands.
            run.scale = context.drawing_scale(run.page);
            return true;
          },
      .question_title = "Apply Secure Redactions",
      .question =
          [](ToolContext&) {
            return std::string(
                "This permanently removes the underlying content in the marked regions.\n\n"
                "For reliability, Paperwren will flatten this page to a high-resolution image. "
                "Text on this page will no longer be searchable or selectable.\n\n"
                "Continue?");
          },
      .busy =
          [](const CommandRun& run) { return "Applying redactions to " + run.where + "\u2026"; },
      // Undo must take back exactly the redaction, under its own name, and make its marks
      // pending again. A check that fails keeps the snapshot: the page was rewritten.
      .edit =
          [](ToolContext& context, CommandRun& run) {
            const std::string work = *context.session().work();
            const int page = run.page;
            const auto rects = context.session().redactions().for_page(page);
            // One time bound for the whole command: the redaction plans its resolution for the
            // check and the new page image that follow it, and those get what it left.
            const auto deadline = redaction_now() + render_time_limit();
            const RedactionReport report =
                secure_redact_raster(work, page, rects, DEFAULT_REDACTION_DPI, deadline);
            run.written = true;
            // The check and the new page image only read the rewritten file, so the image (the
            // slow part: the page is now one large picture) is drawn on another thread
            // meanwhile, from a reading of its own. It is shown only once the check has passed;
            // one not drawn in time is left to the page view.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - redaction_now());
            auto drawing = std::async(std::launch::async, [work, page, scale = run.scale, left] {
              return RenderDocument(work).render(page, scale, std::max(left, LEAST_IMAGE_TIME));
            });
            const VerifyResult result = context.redaction_check()(work, page, rects);
            try {
              run.image = drawing.get();
            } catch (const RenderTimeout&) {
            }
            if (!result.ok) throw std::runtime_error(result.message);
            context.session().reopen_work();
            run.outcome =
                result.message +
                "\n\nThe marked content was burned into a flattened page and the "
                "original page content stream was discarded." +
                resolution_used(report.dpi) + removed_with_rebuild(report) +
                (report.objects_may_remain ? "\n\n" + objects_may_remain("redacted") : "");
            return PageChange::flattened(page);
          },
      // A redaction that fails before it writes leaves the work copy as it was.
      .drops_unwritten = true,
      .done = [](const CommandRun& run) { return "Redactions applied to " + run.where + "."; },
      .failed = [](const CommandRun& run,
                   const std::string&) { return "Redactions not applied to " + run.where + "."; },
      .error_title = "Secure Redaction Failed",
      // Marks on other pages stay pending, and their content stays in the document: say so.
      .after =
          [](ToolContext& context, const CommandRun& run) {
            context.dialogs().show_info(
                "Secure Redaction",
                run.outcome + pending_marks_note(context.session().redactions().pages()));
          },
  };
  return command;
}

}  // namespace paperwren
