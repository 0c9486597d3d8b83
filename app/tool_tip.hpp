#pragma once

#include <optional>
#include <string>

#include "platform/tk/widget.hpp"

namespace paperwren {

// A hover hint: shown 450 ms after the pointer comes to rest on `widget`, removed when it leaves,
// when the widget is pressed and when a dialog takes the grab. At most one hint is on screen.
// Its bindings refer to the object, so it must stay where it was made (hold it by pointer); they
// are deleted with it.
class ToolTip {
 public:
  static constexpr int DELAY_MS = 450;

  ToolTip(tk::Widget widget, std::string text);
  ToolTip(const ToolTip&) = delete;
  ToolTip& operator=(const ToolTip&) = delete;
  ~ToolTip();

  void _enter(const tk::Event* e = nullptr);
  void _leave(const tk::Event* e = nullptr);
  void _cancel();
  void _show();
  void _hide();
  // Whether the pointer is over the widget or one of its parts.
  bool pointer_inside() const;
  // Removes the hint on screen, if any, and its pending timer.
  static void hide_all();
  // The hint on screen, or none.
  static ToolTip* shown() { return shown_; }

  tk::Widget widget;
  std::string text;
  std::optional<tk::Widget> tip;
  tk::Timer after;
  tk::CommandSet commands;

 private:
  static ToolTip* shown_;
  static ToolTip* waiting_;
};

}  // namespace paperwren
