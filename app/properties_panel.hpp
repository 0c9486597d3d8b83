#pragma once

#include <functional>
#include <string>

#include "platform/tk/widget.hpp"

namespace paperwren {

class TkVar;

// The properties panel's frame while a tool lays it out: the controls the tools share, in the
// panel's colours. A tool uses either the grid ones (captions beside controls) or the stacked ones.
class PropertiesPanel {
 public:
  // The panel's buttons run commands held by `commands`, cleared with each layout.
  PropertiesPanel(tk::Interp& tk, tk::Widget frame, tk::CommandSet& commands)
      : tk_(tk), frame_(std::move(frame)), commands_(commands) {}

  const tk::Widget& frame() const { return frame_; }
  tk::Interp& tk() const { return tk_; }
  tk::CommandSet& commands() const { return commands_; }

  // Grid: a caption in column 0, a control in column 1, a note across both.
  void label(const std::string& text, int row) const;
  // A spin box from `from` to `to` bound to `var`, refusing keys that cannot make a number in
  // range.
  void spinbox(const std::string& name, int from, int to, const TkVar& var, int row) const;
  void color_button(std::function<void()> command, int row) const;
  void grid_note(const std::string& text, int row, bool wrap) const;

  // Stacked: a heading, buttons across the panel.
  void heading(const std::string& text, const char* pady) const;
  void stacked_button(const std::string& name, const std::string& text,
                      std::function<void()> command, const char* pady) const;

  // What the panel says for a tool without settings, or with none armed.
  void no_settings() const;

 private:
  tk::Interp& tk_;
  tk::Widget frame_;
  tk::CommandSet& commands_;
};

}  // namespace paperwren
