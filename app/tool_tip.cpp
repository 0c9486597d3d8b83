/*
 * Shows a hover hint in a borderless toplevel below the widget after a delay, and removes it on
 * leave, on a press or when a dialog holds the grab. Two statics track the one hint on screen
 * (shown_) and the one waiting on its timer (waiting_). Because of them, a new enter cancels any
 * other hint's timer and a new show hides any other hint's window. The destructor clears both
 * statics so neither points at a destroyed hint.
 */
#include "app/tool_tip.hpp"

#include <vector>

#include "app/look.hpp"

namespace paperwren {

ToolTip* ToolTip::shown_ = nullptr;
ToolTip* ToolTip::waiting_ = nullptr;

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
  // A press on the widget or one of its parts ends the hint: the command runs now.
  std::vector<tk::Widget> parts = widget.children();
  // Only the children that exist now get the press binding, which is why ToolButton makes its hint
  // after its icon and caption.
  parts.push_back(widget);
  for (const auto& part : parts) {
    part.bind(
        commands, "<ButtonPress>",
        [this](const tk::Event&) {
          _cancel();
          _hide();
          return false;
        },
        true);
  }
}

ToolTip::~ToolTip() {
  if (shown_ == this) shown_ = nullptr;
  if (waiting_ == this) waiting_ = nullptr;
  // With no interpreter left, the timer is not cancelled through it.
  if (!tk::Interp::current()) return;
  _cancel();
}

void ToolTip::hide_all() {
  if (waiting_) waiting_->_cancel();
  if (shown_) shown_->_hide();
}

void ToolTip::_enter(const tk::Event*) {
  _cancel();
  // A second widget entered before the first hint's delay ran out takes over, so only one timer is
  // ever pending.
  if (waiting_ && waiting_ != this) waiting_->_cancel();
  waiting_ = this;
  after = widget.tk().after(DELAY_MS, [this] {
    if (waiting_ == this) waiting_ = nullptr;
    _show();
  });
}

void ToolTip::_leave(const tk::Event* e) {
  // Moving onto a part of the widget (an icon, a caption) is no leaving; a dialog taking the
  // grab is, wherever the pointer stays.
  if (e && pointer_inside() && widget.tk().call({"grab", "current"}).empty()) return;
  _cancel();
  _hide();
}

bool ToolTip::pointer_inside() const {
  auto& tk = widget.tk();
  try {
    const std::string under = tk.call({"winfo", "containing", tk.call({"winfo", "pointerx", "."}),
                                       tk.call({"winfo", "pointery", "."})});
    // The path prefix with a trailing dot matches parts: for ".a.b" it accepts ".a.b.icon" but not
    // ".a.bc".
    return under == widget.path() || under.rfind(widget.path() + ".", 0) == 0;
  } catch (const tk::TkError&) {
    return false;
  }
}

void ToolTip::_cancel() {
  after.cancel();
  if (waiting_ == this) waiting_ = nullptr;
}

void ToolTip::_show() {
  // The hint is already up, or there is nothing to show.
  if (tip || text.empty()) return;
  auto& tk = widget.tk();
  // No hint over a dialog, nor for a widget the pointer has already left.
  if (!tk.call({"grab", "current"}).empty() || !widget.exists()) return;
  if (shown_ && shown_ != this) shown_->_hide();
  // 8 pixels right of the widget's left edge and 4 below its bottom edge, in screen coordinates.
  const int x = widget.winfo("rootx") + 8;
  const int y = widget.winfo("rooty") + widget.winfo("height") + 4;
  tk::Widget window = widget.child("toplevel", "tooltip");
  tk.call({"wm", "overrideredirect", window.path(), "1"});
  tk.call({"wm", "geometry", window.path(), "+" + std::to_string(x) + "+" + std::to_string(y)});
  window
      .child("label", "text",
             {{"-text", text},
              {"-bg", look::BUTTON_BG},
              {"-fg", look::TEXT},
              {"-bd", "1"},
              {"-relief", "solid"},
              {"-padx", "8"},
              {"-pady", "4"},
              {"-font", look::SMALL}})
      .pack();
  tip = window;
  shown_ = this;
}

void ToolTip::_hide() {
  if (shown_ == this) shown_ = nullptr;
  if (!tip) return;
  // The window may already have gone with its parent, so it is only destroyed if it still exists.
  if (tip->exists()) tip->destroy();
  tip.reset();
}

}  // namespace paperwren
