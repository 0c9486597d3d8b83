#include "app/tools/dialog_grab.hpp"

#include <set>
#include <string>
#include <vector>

#include "app/look.hpp"
#include "app/tool_tip.hpp"
#include "app/ui_scale.hpp"
#include "platform/tk/dialogs.hpp"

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

void mark_focus(const tk::Widget& win) {
  tk::Interp& tk = win.tk();
  static const std::set<std::string> FOCUSABLE_CLASSES = {
      "Button", "Checkbutton", "Radiobutton", "Entry", "Spinbox", "Text", "Canvas", "Listbox"};
  std::vector<tk::Widget> pending = win.children();
  const std::string thickness = std::to_string(scaled(tk, 2));
  while (!pending.empty()) {
    const tk::Widget w = pending.back();
    pending.pop_back();
    for (const auto& child : w.children()) pending.push_back(child);
    if (!FOCUSABLE_CLASSES.count(w.winfo_text("class"))) continue;
    // A ring only where the control can take the focus: the ring of the others would be a frame.
    const std::string takes = w.cget("-takefocus");
    if (takes == "0" || (w.winfo_text("class") == "Canvas" && takes.empty())) continue;
    const std::string parent = tk.call({"winfo", "parent", w.path()});
    w.configure({{"-highlightbackground", tk::Widget(&tk, parent).cget("-background")},
                 {"-highlightcolor", look::FOCUS_RING},
                 {"-highlightthickness", thickness}});
  }
}

bool show_dialog(const tk::Widget& win, const tk::Widget& first_field, int width, int height) {
  tk::Interp& tk = win.tk();
  ToolTip::hide_all();
  mark_focus(win);
  // Placed before it is first shown, so it never appears elsewhere first.
  tk.call({"wm", "withdraw", win.path()});
  tk::center_over(tk, win.path(), ".", width, height);
  tk.call({"wm", "deiconify", win.path()});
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
