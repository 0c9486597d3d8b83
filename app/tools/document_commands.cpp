// The commands that act on the current page or the whole document: secure redaction,
// sanitizing, protected copies, rotation and page deletion.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/app.hpp"
#include "security/secure_pdf.hpp"

namespace paperwren {

void App::apply_redactions() {
  const auto rects = redactions.for_page(page);
  if (rects.empty()) {
    dialogs_->show_info("Secure Redaction", "No redactions are marked on this page.");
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
  try {
    // Undo must take back exactly the redaction, under its own name, and make its marks
    // pending again.
    checkpoint("Apply Redactions");
    try {
      secure_redact_raster(*work, page, rects, DEFAULT_REDACTION_DPI);
    } catch (...) {
      discard_checkpoint();  // the work copy is as it was
      throw;
    }
    const VerifyResult result = verify_redaction(*work, page, rects);
    if (!result.ok) throw std::runtime_error(result.message);
    remember_mark_move(redactions.apply_page(page));
    backend.open(*work);
    dirty = true;
    render_all();
    dialogs_->show_info("Secure Redaction",
                        result.message +
                            "\n\nThe marked content was burned into a flattened page and the "
                            "original page content stream was discarded.");
  } catch (const std::exception& error) {
    dialogs_->show_error("Secure Redaction Failed", error.what());
  }
}

void App::sanitize() {
  if (!work) return;
  if (!dialogs_->ask_yes_no("Sanitize PDF",
                            "Remove document metadata, embedded files, JavaScript/open actions, "
                            "and rewrite the PDF?\n\nVisible annotations will be kept.")) {
    return;
  }
  if (!confirm_edit()) return;
  try {
    checkpoint("Sanitize");
    sanitize_pdf(*work, true, true, true, false);
    backend.open(*work);
    dirty = true;
    render_all();
    dialogs_->show_info("Sanitize PDF", "Sanitization completed.");
  } catch (const std::exception& error) {
    dialogs_->show_error("Sanitize Failed", error.what());
  }
}

void App::protect() {
  if (!work) return;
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
  try {
    encrypt_copy(*work, target, *password);
    dialogs_->show_info("Protect PDF", "Encrypted copy created successfully.");
  } catch (const std::exception& error) {
    dialogs_->show_error("Protect PDF Failed", error.what());
  }
}

void App::rotate(int degrees) {
  if (!work || !confirm_edit()) return;
  // The marks turn with the page, measured on the page as shown before the turn.
  const PageDisplay before = backend.page_display(page);
  checkpoint("Rotate Page");
  backend.rotate(page, degrees);
  remember_mark_move(redactions.rotate_page(page, degrees, before.width, before.height));
  turn_text_records(text_objects, page, degrees, before.width, before.height);
  dirty = true;
  render_all();
}

void App::delete_page() {
  if (!work || backend.page_count() <= 1) return;
  if (!dialogs_->ask_yes_no("Delete", "Delete this page?")) return;
  if (!confirm_edit()) return;
  checkpoint("Delete Page");
  backend.delete_page(page);
  // The deleted page's marks go with it; later pages' marks move down with their pages.
  remember_mark_move(redactions.delete_page(page));
  drop_text_records(text_objects, page);
  page = std::min(page, backend.page_count() - 1);
  dirty = true;
  render_all();
}

}  // namespace paperwren
