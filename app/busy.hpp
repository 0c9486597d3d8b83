#pragma once

#include <string>

#include "app/app.hpp"

namespace paperwren {

// Long work in the window: for the life of the object the status line says what is happening,
// the window shows the busy cursor and holds off pointer input, and the display is brought up
// to date before the work starts (so the text shows and a dialog just closed leaves no ghost).
class BusyWindow {
 public:
  BusyWindow(App& app, const std::string& text) : app_(app), held_(app.begin_busy(text)) {}
  ~BusyWindow() {
    if (held_) app_.end_busy();
  }
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

 private:
  App& app_;
  bool held_;
};

}  // namespace paperwren
