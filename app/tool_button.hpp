#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/tool_tip.hpp"
#include "platform/tk/widget.hpp"

namespace paperwren {

// A toolbar button: an icon above a caption in a fixed-size frame, with hover and selected looks.
// It runs its command when the mouse button goes down on any of its parts.
class ToolButton {
 public:
  // At 96 dpi; the frame grows with the screen's density (see ui_scale).
  static constexpr int HEIGHT = 66;

  ToolButton(const tk::Widget& master, const std::string& name, const std::string& icon,
             const std::string& label, std::function<void()> command, bool accent = false,
             int width = 78);
  ToolButton(const ToolButton&) = delete;
  ToolButton& operator=(const ToolButton&) = delete;

  void set_hover(bool on);
  void selected(bool on);

  tk::Widget frame;
  std::function<void()> command;
  bool accent;
  tk::Widget icon;
  tk::Widget label;
  std::unique_ptr<ToolTip> tooltip;

 private:
  void set_background(const char* colour);
  // The commands of the parts' bindings, which refer to this button.
  tk::CommandSet commands_;
};

}  // namespace paperwren
