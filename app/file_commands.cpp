#include <filesystem>

#include "app/app.hpp"
#include "app/thumbnail_strip.hpp"
#include "security/app_security.hpp"

namespace paperwren {

namespace {

const tk::FileTypes PDF_FILES{{"PDF", "*.pdf"}};

// A signature that cannot be read is no reason to refuse the document; it is then not warned of.
bool signed_document(const PDFBackend& engine) {
  try {
    return engine.has_signed_signature();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void App::open() {
  // Opening replaces the document, so unsaved edits would be lost without a word.
  if (dirty &&
      !dialogs_->ask_yes_no("Unsaved Changes", "Open another PDF and discard unsaved changes?")) {
    return;
  }
  const std::string chosen = dialogs_->open_file({"", PDF_FILES, ""});
  if (chosen.empty()) return;
  try {
    load_document(chosen);
  } catch (const std::exception& e) {
    dialogs_->show_error("Cannot Open PDF", e.what());
  }
}

void App::load_document(const std::string& source) {
  validate_pdf_candidate(source);
  const std::string copy = safe_work_copy(source, session_dir);
  PDFBackend fresh;
  bool is_signed = false;
  try {
    fresh.open(copy);
    validate_document_limits(fresh);
    is_signed = signed_document(fresh);
  } catch (...) {
    // A refused copy belongs to nothing; it may be as large as the input limit.
    std::error_code ec;
    std::filesystem::remove(copy, ec);
    throw;
  }

  backend = std::move(fresh);
  path = source;
  // The previous work copy belongs to this session only; it may be as large as the input limit.
  if (work && *work != copy) {
    std::error_code ec;
    std::filesystem::remove(*work, ec);
  }
  work = copy;
  signed_unconfirmed_ = is_signed;
  page = 0;
  dirty = false;
  // A clean slate: marks, text records and snapshots of the previous document must never reach
  // this one.
  history_->clear();
  mark_moves_.clear();
  text_states_.clear();
  redactions.clear();
  text_objects.clear();

  render_all();
  if (!fit_timer_.empty()) tk_.after_cancel(fit_timer_);
  fit_timer_ = tk_.after(100, [this] {
    fit_timer_.clear();
    fit_page();
  });
}

bool App::confirm_edit() {
  if (!signed_unconfirmed_) return true;
  if (!dialogs_->ask_yes_no(
          "Signed Document",
          "This PDF is digitally signed. Editing it will invalidate the signature. Continue?",
          true)) {
    return false;
  }
  signed_unconfirmed_ = false;
  return true;
}

void App::save() {
  if (!work || !path) return;
  try {
    atomic_export(*work, *path, [this](const std::string& candidate) {
      validate_pdf_candidate(candidate);
      _validate_saved(candidate);
    });
  } catch (const std::exception& e) {
    dialogs_->show_error("Save Failed", e.what());
    return;
  }
  dirty = false;
  status.configure({{"-text", "Saved " + std::filesystem::path(*path).filename().string()}});
}

void App::saveas() {
  if (!work) return;
  const std::string chosen = dialogs_->save_file({"", PDF_FILES, ".pdf"});
  if (chosen.empty()) return;
  // Taken before writing, so a failed save leaves "Save" aimed at the new target.
  path = chosen;
  save();
}

bool App::_validate_saved(const std::string& file) {
  PDFBackend check;
  check.open(file);
  validate_document_limits(check);
  check.render(0, 0.1);
  return true;
}

void App::privacy() { dialogs_->show_info("Paperwren Privacy & Security", privacy_text()); }

void App::on_close() {
  if (dirty &&
      !dialogs_->ask_yes_no("Unsaved Changes", "Close Paperwren and discard unsaved changes?")) {
    return;
  }
  strip_.reset();
  cleanup_session_dir(session_dir);
  tk_.call({"destroy", "."});
}

}  // namespace paperwren
