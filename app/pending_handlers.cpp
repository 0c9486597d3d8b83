// Handlers the window already wires to its controls, whose behaviour is not built yet. Each does
// nothing, so pressing its control is harmless.
#include "app/app.hpp"

namespace paperwren {

bool App::edit_form_field_at(const tk::Event&) { return false; }
void App::forms() {}
void App::apply_redactions() {}
void App::sanitize() {}
void App::protect() {}
void App::rotate(int) {}
void App::delete_page() {}

}  // namespace paperwren
