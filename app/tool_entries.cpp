// The window's entry points to the tools' dialogs and the document commands, for its bindings,
// its side panel and its tests; each feature lives in its own file under app/tools/.
#include "app/app.hpp"
#include "app/tools/document_command.hpp"
#include "app/tools/form_dialog.hpp"
#include "app/tools/form_filling.hpp"
#include "app/tools/signature_commands.hpp"
#include "app/tools/text_boxes.hpp"

namespace paperwren {

void App::make_sig() { draw_signature(*this); }

void App::import_sig() { import_signature(*this); }

void App::open_text_editor(double x, double y, std::optional<double> width,
                           std::optional<double> height) {
  paperwren::open_text_editor(*this, x, y, width, height);
}

void App::edit_text_at(const tk::Event& e) { paperwren::edit_text_at(*this, e); }

bool App::edit_form_field_at(const tk::Event& e) { return fill_field_at(*this, e); }

void App::forms() { fill_forms(*this, form_dialog_); }

void App::apply_redactions() { run_document_command(*this, apply_redactions_command()); }

void App::sanitize() { run_document_command(*this, sanitize_command()); }

void App::protect() { write_protected_copy(*this); }

void App::rotate(int degrees) { run_document_command(*this, rotate_command(degrees)); }

void App::delete_page() { run_document_command(*this, delete_page_command()); }

}  // namespace paperwren
