#include <cctype>
#include <filesystem>

#include "app/app.hpp"
#include "app/busy.hpp"
#include "app/model/save_failure.hpp"
#include "app/model/save_status.hpp"
#include "app/model/view_math.hpp"
#include "app/thumbnail_strip.hpp"
#include "app/tools/document_command.hpp"
#include "security/app_security.hpp"

namespace paperwren {

namespace {

const tk::FileTypes PDF_FILES{{"PDF", "*.pdf"}};

}  // namespace

void App::open() {
  // Opening replaces the document, so unsaved edits would be lost without a word.
  if (has_unsaved_work() &&
      !dialogs_->ask_yes_no("Unsaved Changes", "Open another PDF and discard unsaved changes?",
                            true)) {
    return;
  }
  const std::string chosen = dialogs_->open_file({"", PDF_FILES, ""});
  if (chosen.empty()) return;
  const std::string name = std::filesystem::path(chosen).filename().string();
  std::optional<std::string> error;
  {
    BusyWindow busy(*this, "Opening " + name + "\u2026");
    try {
      load_document(chosen);
    } catch (const std::exception& e) {
      error = naming_user_file(e.what(), chosen);
      set_status(session_.work() ? "Could not open " + name + "; " +
                                       std::filesystem::path(*session_.path()).filename().string() +
                                       " stays open."
                                 : "Could not open " + name + ".");
    }
  }
  if (error) dialogs_->show_error("Cannot Open PDF", *error);
}

std::string App::naming_user_file(const std::string& text, const std::string& user_file) const {
  // The work copy is a private detail: its path (in the session directory) never reaches the
  // user, who knows the file by its own name.
  const std::string& dir = session_.session_dir();
  if (dir.empty()) return text;
  const std::string name = std::filesystem::path(user_file).filename().string();
  std::string out;
  size_t from = 0;
  for (size_t at; (at = text.find(dir, from)) != std::string::npos;) {
    out += text.substr(from, at - from) + name;
    size_t end = at + dir.size();
    // The session's files have names of letters, digits, '.', '_' and '-' only.
    while (end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '/' ||
            text[end] == '.' || text[end] == '_' || text[end] == '-')) {
      ++end;
    }
    // A sentence's full stop right after the path is no part of it.
    while (end > at + dir.size() && text[end - 1] == '.') --end;
    from = end;
  }
  return out + text.substr(from);
}

void App::load_document(const std::string& source) {
  // The first page is drawn as render() would draw it, while the document is checked.
  session_.open(source, [zoom = view_.zoom()](const DisplaySize& shown) {
    return view::bounded_scale(shown.width, shown.height, zoom, view::PAGE_PIXEL_BUDGET);
  });
  view_.set_page(0);
  render_all();
  // Whatever the status said was about the previous document. (The strip has counted the pages;
  // asking the engine would parse the whole file once more.)
  const size_t count = thumbs_.size();
  set_status("Opened " + std::filesystem::path(source).filename().string() + " (" +
             std::to_string(count) + (count == 1 ? " page)." : " pages)."));
  fit_timer_ = tk_.after(100, [this] {
    fit_page();
    // The page is on the screen: the open's reading of the document can go.
    session_.release_open_reading();
  });
}

bool App::confirm_edit() {
  if (!session_.needs_edit_confirmation()) return true;
  if (!dialogs_->ask_yes_no(
          "Signed Document",
          "This PDF is digitally signed. Editing it will invalidate the signature. Continue?",
          true)) {
    return false;
  }
  session_.edit_confirmed();
  return true;
}

bool App::has_unsaved_work() const { return session_.dirty() || !session_.redactions().empty(); }

bool App::confirm_unapplied_redactions(const std::string& action) {
  const auto pages = session_.redactions().pages();
  if (pages.empty()) return true;
  return dialogs_->ask_yes_no("Unapplied Redactions",
                              "The redaction marks on " + page_list_text(pages) +
                                  " have not been applied: the content under them is still in "
                                  "the document.\n\n" +
                                  action + " anyway?",
                              true);
}

void App::save() {
  if (!session_.work() || !session_.path()) return;
  if (!confirm_unapplied_redactions("Save")) return;
  write_document(*session_.path());
}

void App::saveas() {
  if (!session_.work()) return;
  if (!confirm_unapplied_redactions("Save")) return;
  const std::string chosen = dialogs_->save_file({"", PDF_FILES, ".pdf"});
  if (chosen.empty()) return;
  write_document(chosen);
}

void App::write_document(const std::string& target) {
  const std::string name = std::filesystem::path(target).filename().string();
  // The document's file changes only once the new one is written: after a failed Save As, Save
  // still writes where it did before.
  const std::optional<std::string> before = session_.path();
  run_document_command(
      *this,
      {.busy = [&](const CommandRun&) { return "Saving " + name + "\u2026"; },
       .write =
           [&](ToolContext&, CommandRun& run) {
             run.outcome = saved_status(name, session_.save_to(target).other_links);
           },
       .done = [&](const CommandRun& run) { return run.outcome; },
       .explain =
           [&](ToolContext&, const std::exception& e) {
             return save_failure_sentence(e, target).value_or(naming_user_file(e.what(), target));
           },
       .failed =
           [&](const CommandRun&, const std::string&) {
             if (before && *before != target) {
               return "Not saved: " + name + " could not be written; Save still writes to " +
                      std::filesystem::path(*before).filename().string() + ".";
             }
             return "Not saved: " + name + " is unchanged.";
           },
       .error_title = "Save Failed"});
}

bool App::_validate_saved(const std::string& file) {
  EditSession::validate_saved(file);
  return true;
}

void App::privacy() { dialogs_->show_info("Paperwren Privacy & Security", privacy_text()); }

void App::request_close() {
  // This handler is one callback; any other is a handler that waits or works meanwhile.
  if (tk_.callbacks_running() <= 1) {
    close_timer_.cancel();
    on_close();
    return;
  }
  tk::cancel_file_dialog(tk_);
  if (!close_timer_.active()) close_when_idle();
}

void App::close_when_idle() {
  close_timer_ = tk_.after(50, [this] {
    // The timer's own callback is the one running when nothing else is.
    if (tk_.callbacks_running() <= 1) {
      close_timer_.cancel();
      on_close();
    } else {
      close_when_idle();
    }
  });
}

void App::on_close() {
  if (has_unsaved_work() &&
      !dialogs_->ask_yes_no("Unsaved Changes", "Close Paperwren and discard unsaved changes?",
                            true)) {
    return;
  }
  strip_.reset();
  cleanup_session_dir(session_.session_dir());
  tk_.call({"destroy", "."});
}

}  // namespace paperwren
