// The commands that act on the current page or the whole document: secure redaction,
// sanitizing, protected copies, rotation and page deletion.
#include <algorithm>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/app.hpp"
#include "app/busy.hpp"
#include "platform/renderer/renderer.hpp"
#include "security/secure_pdf.hpp"

namespace paperwren {

namespace {

// The sentence that names what the document lost besides the page, when it lost anything.
std::string removed_with_rebuild(const RedactionReport& report) {
  const auto& kinds = report.removed;
  if (kinds.empty()) return {};
  std::string list;
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) list += i + 1 == kinds.size() ? " and " : ", ";
    list += kinds[i];
  }
  return "\n\nThe rebuilt document no longer holds the original's " + list + ".";
}

}  // namespace

void App::apply_redactions() {
  const auto rects = redactions.for_page(page());
  if (rects.empty()) {
    const auto elsewhere = redactions.pages();
    dialogs_->show_info("Secure Redaction",
                        elsewhere.empty() ? "No redactions are marked on this page."
                                          : "No redactions are marked on this page. Marks are "
                                            "pending on " +
                                                page_list_text(elsewhere) + ".");
    return;
  }
  if (!work) return;  // marks without a document cannot be burned anywhere
  if (!dialogs_->ask_yes_no(
          "Apply Secure Redactions",
          "This permanently removes the underlying content in the marked regions.\n\n"
          "For reliability, Paperwren will flatten this page to a high-resolution image. Text on "
          "this page will no longer be searchable or selectable.\n\n"
          "Continue?")) {
    return;
  }
  if (!confirm_edit()) return;
  const std::string where = "page " + std::to_string(page() + 1);
  std::optional<std::string> failure;
  VerifyResult result;
  RedactionReport report;
  {
    BusyWindow busy(*this, "Applying redactions to " + where + "\u2026");
    try {
      // Undo must take back exactly the redaction, under its own name, and make its marks
      // pending again. A check that fails keeps the snapshot: the page was rewritten.
      const double scale = shown_page_ == page() ? render_scale() : view_scale(page());
      RasterImage image;
      session_.apply(
          "Apply Redactions",
          [&] {
            try {
              report = secure_redact_raster(*work, page(), rects, DEFAULT_REDACTION_DPI);
            } catch (...) {
              discard_checkpoint();  // the work copy is as it was
              throw;
            }
            // The check and the new page image only read the rewritten file, so the image (the
            // slow part: the page is now one large picture) is drawn on another thread meanwhile,
            // from a reading of its own. It is shown only once the check has passed.
            auto drawing = std::async(std::launch::async, [file = *work, index = page(), scale] {
              return RenderDocument(file).render(index, scale);
            });
            result = verify_redaction(*work, page(), rects);
            image = drawing.get();
            if (!result.ok) throw std::runtime_error(result.message);
            backend.open(*work);
          },
          PageChange::flattened(page()));
      // The page keeps its shown size, so the view's scale for it stands.
      show_page_image(std::move(image), scale);
      render_thumb(page());
      set_status("Redactions applied to " + where + ".");
    } catch (const std::exception& error) {
      failure = naming_user_file(error.what(), path.value_or(""));
      set_status("Redactions not applied to " + where + ".");
    }
  }
  if (failure) {
    dialogs_->show_error("Secure Redaction Failed", *failure);
    return;
  }
  // Marks on other pages stay pending, and their content stays in the document: say so.
  const auto pending = redactions.pages();
  dialogs_->show_info(
      "Secure Redaction",
      result.message +
          "\n\nThe marked content was burned into a flattened page and the original page "
          "content stream was discarded." +
          removed_with_rebuild(report) +
          (pending.empty() ? std::string()
                           : "\n\nThe marks on " + page_list_text(pending) +
                                 " are still pending: their content is still in the document "
                                 "until you apply redactions on " +
                                 (pending.size() == 1 ? "that page." : "each of those pages.")));
}

void App::sanitize() {
  if (!work) return;
  if (!dialogs_->ask_yes_no("Sanitize PDF",
                            "Remove document metadata, embedded files, JavaScript/open actions, "
                            "and rewrite the PDF?\n\nVisible annotations will be kept.")) {
    return;
  }
  if (!confirm_edit()) return;
  std::optional<std::string> failure;
  SanitizeReport report;
  {
    BusyWindow busy(*this, "Sanitizing the document\u2026");
    try {
      session_.apply("Sanitize", [&] {
        report = sanitize_pdf(*work, true, true, true, false);
        backend.open(*work);
      });
      render_all();
      // Only what was there is named: a user who reads "scripts removed" trusts the file.
      set_status(report.empty() ? "Sanitized: no metadata, embedded files or scripts were found."
                                : "Sanitized: removed " + report.summary() + ".");
    } catch (const std::exception& error) {
      failure = naming_user_file(error.what(), path.value_or(""));
      set_status("The document was not sanitized.");
    }
  }
  if (failure) {
    dialogs_->show_error("Sanitize Failed", *failure);
    return;
  }
  dialogs_->show_info("Sanitize PDF",
                      report.empty()
                          ? "Sanitization completed.\n\nThe document held no metadata, "
                            "embedded files or scripts to remove."
                          : "Sanitization completed.\n\nRemoved " + report.summary() + ".");
}

void App::protect() {
  if (!work) return;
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
  std::optional<std::string> failure;
  {
    BusyWindow busy(*this, "Writing the protected copy " + name + "\u2026");
    try {
      encrypt_copy(*work, target, *password);
      set_status("Protected copy written: " + name + ".");
    } catch (const std::exception& error) {
      failure = naming_user_file(error.what(), path.value_or(""));
      set_status("No protected copy was written.");
    }
  }
  if (failure) {
    dialogs_->show_error("Protect PDF Failed", *failure);
    return;
  }
  dialogs_->show_info("Protect PDF", "Encrypted copy created successfully.");
}

void App::rotate(int degrees) {
  if (!work || !confirm_edit()) return;
  // The marks turn with the page, measured on the page as shown before the turn.
  const PageDisplay before = session_.page_display(page());
  const std::string where = "page " + std::to_string(page() + 1);
  BusyWindow busy(*this, "Rotating " + where + "\u2026");
  try {
    session_.apply(
        "Rotate Page", [&] { backend.rotate(page(), degrees); },
        PageChange::turned(page(), degrees, before.width, before.height));
  } catch (const std::exception& error) {
    // Undo takes back whatever part of the edit was written.
    render_all();
    set_status("Could not rotate " + where + ": " +
               naming_user_file(error.what(), path.value_or("")));
    return;
  }
  render_all();
  set_status("Rotated " + where + (degrees < 0 ? " to the left." : " to the right."));
}

void App::delete_page() {
  if (!work || backend.page_count() <= 1) return;
  if (!dialogs_->ask_yes_no("Delete", "Delete this page?")) return;
  if (!confirm_edit()) return;
  const std::string where = "page " + std::to_string(page() + 1);
  BusyWindow busy(*this, "Deleting " + where + "\u2026");
  try {
    session_.apply(
        "Delete Page", [&] { backend.delete_page(page()); }, PageChange::deleted(page()));
  } catch (const std::exception& error) {
    render_all();
    set_status("Could not delete " + where + ": " +
               naming_user_file(error.what(), path.value_or("")));
    return;
  }
  view_.set_page(std::min(page(), backend.page_count() - 1));
  render_all();
  const int count = backend.page_count();
  set_status("Deleted " + where + "; " + std::to_string(count) +
             (count == 1 ? " page remains." : " pages remain."));
}

}  // namespace paperwren
