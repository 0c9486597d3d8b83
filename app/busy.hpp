#pragma once

#include <string>

#include "app/tools/tool_context.hpp"

namespace paperwren {

// Long work in the window: for the life of the object the status line says what is happening,
// the window shows the busy cursor and holds off pointer input, and the display is brought up
// to date before the work starts (so the text shows and a dialog just closed leaves no ghost).
class BusyWindow {
 public:
  BusyWindow(ToolContext& window, const std::string& text)
      : window_(window), held_(window.begin_busy(text)) {}
  ~BusyWindow() {
    if (held_) window_.end_busy();
  }
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

 private:
  ToolContext& window_;
  bool held_;
};

}  // namespace paperwren
