// Handlers the window already wires to its controls, whose behaviour is not built yet. Each does
// nothing, so pressing its control is harmless.
#include "app/app.hpp"

namespace paperwren {

void App::save() {}
void App::saveas() {}
void App::checkpoint(const std::string&) {}
void App::undo() {}
void App::redo() {}
void App::choose_pen_color() {}
bool App::edit_form_field_at(const tk::Event&) { return false; }
void App::forms() {}
void App::apply_redactions() {}
void App::sanitize() {}
void App::protect() {}
void App::rotate(int) {}
void App::delete_page() {}

}  // namespace paperwren
