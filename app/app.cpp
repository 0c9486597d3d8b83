#include "app/app.hpp"

#include "app/theme.hpp"
#include "app/thumbnail_strip.hpp"
#include "security/app_security.hpp"

namespace paperwren {

TkVar::TkVar(tk::Interp* tk, std::string name, const std::string& value)
    : tk_(tk), name_(std::move(name)) {
  set(value);
}

std::string TkVar::get() const { return tk_->get_var(name_); }

int TkVar::get_int() const { return std::stoi(get()); }

void TkVar::set(const std::string& value) const { tk_->set_var(name_, value); }

App::App(tk::Interp& tk, std::shared_ptr<tk::Dialogs> dialogs, std::filesystem::path program_dir)
    : tk_(tk), dialogs_(std::move(dialogs)), program_dir_(std::move(program_dir)) {
  tk_.call({"wm", "title", ".", "Paperwren \u2014 By Orvik Labs"});
  tk_.call({"wm", "geometry", ".", "1450x900"});
  root().configure({{"-bg", BG}});
  set_icon();
  cleanup_stale_sessions();
  session_dir = create_private_session_dir();
  try {
    tk_.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", tk::command_script(tk_, [this] { on_close(); })});
    build();
  } catch (...) {
    cleanup_session_dir(session_dir);
    throw;
  }
}

App::~App() {
  strip_.reset();
  if (!fit_timer_.empty()) tk_.after_cancel(fit_timer_);
  cleanup_session_dir(session_dir);
}

// The icon is a nicety: a missing or unreadable file leaves the toolkit's own.
void App::set_icon() {
  const auto icon = program_dir_ / "Paperwren.ico";
  try {
    tk_.call({"wm", "iconbitmap", ".", "-default", icon.string()});
  } catch (const tk::TkError&) {
    // X11 takes no .ico files; the PNG twin made beside it serves there.
    try {
      auto png = icon;
      png.replace_extension(".png");
      auto image = tk_.call({"image", "create", "photo", "-file", png.string()});
      tk_.call({"wm", "iconphoto", ".", "-default", image});
    } catch (const tk::TkError&) {
    }
  }
}

void App::on_close() {
  if (dirty &&
      !dialogs_->ask_yes_no("Unsaved Changes", "Close Paperwren and discard unsaved changes?")) {
    return;
  }
  strip_.reset();
  cleanup_session_dir(session_dir);
  tk_.call({"destroy", "."});
}

void App::open() {
  const std::string chosen = dialogs_->open_file({"", {{"PDF", "*.pdf"}}, ""});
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
  fresh.open(copy);
  validate_document_limits(fresh);

  backend = std::move(fresh);
  path = source;
  work = copy;
  page = 0;
  dirty = false;
  undo_stack.clear();
  redo_stack.clear();

  render_all();
  if (!fit_timer_.empty()) tk_.after_cancel(fit_timer_);
  fit_timer_ = tk_.after(100, [this] {
    fit_timer_.clear();
    fit_page();
  });
}

bool App::_validate_saved(const std::string& file) {
  PDFBackend check;
  check.open(file);
  validate_document_limits(check);
  check.render(0, 0.1);
  return true;
}

void App::privacy() { dialogs_->show_info("Paperwren Privacy & Security", privacy_text()); }

}  // namespace paperwren
