// Handlers the window already wires to its controls, whose behaviour is not built yet. Each does
// nothing, so pressing its control is harmless.
#include "app/app.hpp"

namespace paperwren {

void App::save() {}
void App::saveas() {}
void App::checkpoint(const std::string&) {}
void App::undo() {}
void App::redo() {}
std::optional<PagePoint> App::pt(const tk::Event&) { return std::nullopt; }
void App::arm(const std::string&) {}
void App::choose_pen_color() {}
void App::clear_preview() {}
void App::press(const tk::Event&) {}
void App::drag(const tk::Event&) {}
void App::release(const tk::Event&) {}
void App::make_sig() {}
void App::import_sig() {}
void App::open_text_editor(double, double, std::optional<double>, std::optional<double>) {}
void App::edit_text_at(const tk::Event&) {}

}  // namespace paperwren
