#include "app/tools/dialog_grab.hpp"

#include "app/tool_tip.hpp"

namespace paperwren {

bool take_grab(const tk::Widget& win, std::chrono::milliseconds patience) {
  if (win.tk().grab_when_shown(win.path(), patience)) return true;
  if (win.exists()) win.destroy();
  return false;
}

void make_dialog(const tk::Widget& win, tk::CommandSet& commands, std::function<void()> cancel) {
  tk::Interp& tk = win.tk();
  tk.call({"wm", "transient", win.path(), "."});
  // The toplevel's own tag is on every widget inside it.
  win.bind(commands, "<Escape>", [cancel](const tk::Event&) {
    cancel();
    return true;
  });
  tk.call({"wm", "protocol", win.path(), "WM_DELETE_WINDOW",
           tk::command_script(commands, std::move(cancel))});
}

bool show_dialog(const tk::Widget& win, const tk::Widget& first_field) {
  tk::Interp& tk = win.tk();
  ToolTip::hide_all();
  tk.call({"::tk::PlaceWindow", win.path(), "widget", "."});
  if (!take_grab(win)) return false;
  // Forced, so the keys go to the dialog also where no window manager hands out the focus.
  if (first_field.valid() && first_field.exists()) tk.call({"focus", "-force", first_field.path()});
  return true;
}

void tab_moves_on(const tk::Widget& text, tk::CommandSet& commands) {
  text.bind(commands, "<Tab>", [&tk = text.tk()](const tk::Event& e) {
    const std::string next = tk.call({"tk_focusNext", e.widget});
    if (!next.empty()) tk.call({"focus", next});
    return true;
  });
}

}  // namespace paperwren
