#include "app/tool_tip.hpp"

namespace paperwren {

ToolTip::ToolTip(tk::Widget widget_, std::string text_)
    : widget(std::move(widget_)), text(std::move(text_)), commands(widget.tk()) {
  widget.bind(
      commands, "<Enter>",
      [this](const tk::Event& e) {
        _enter(&e);
        return false;
      },
      true);
  widget.bind(
      commands, "<Leave>",
      [this](const tk::Event& e) {
        _leave(&e);
        return false;
      },
      true);
}

ToolTip::~ToolTip() {
  if (!tk::Interp::current()) return;
  _cancel();
}

void ToolTip::_enter(const tk::Event*) {
  _cancel();
  after = widget.tk().after(DELAY_MS, [this] { _show(); });
}

void ToolTip::_leave(const tk::Event* e) {
  // Moving onto a part of the widget (an icon, a caption) is no leaving.
  if (e && pointer_inside()) return;
  _cancel();
  _hide();
}

bool ToolTip::pointer_inside() const {
  auto& tk = widget.tk();
  try {
    const std::string under = tk.call({"winfo", "containing", tk.call({"winfo", "pointerx", "."}),
                                       tk.call({"winfo", "pointery", "."})});
    return under == widget.path() || under.rfind(widget.path() + ".", 0) == 0;
  } catch (const tk::TkError&) {
    return false;
  }
}

void ToolTip::_cancel() { after.cancel(); }

void ToolTip::_show() {
  if (tip || text.empty()) return;
  const int x = widget.winfo("rootx") + 8;
  const int y = widget.winfo("rooty") + widget.winfo("height") + 4;
  tk::Widget window = widget.child("toplevel", "tooltip");
  auto& tk = widget.tk();
  tk.call({"wm", "overrideredirect", window.path(), "1"});
  tk.call({"wm", "geometry", window.path(), "+" + std::to_string(x) + "+" + std::to_string(y)});
  window
      .child("label", "text",
             {{"-text", text},
              {"-bg", "#202b35"},
              {"-fg", "#f5f7fa"},
              {"-bd", "1"},
              {"-relief", "solid"},
              {"-padx", "8"},
              {"-pady", "4"},
              {"-font", "{Segoe UI} 9"}})
      .pack();
  tip = window;
}

void ToolTip::_hide() {
  if (!tip) return;
  if (tip->exists()) tip->destroy();
  tip.reset();
}

}  // namespace paperwren
