#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/model/toolbar_layout.hpp"

namespace paperwren {

class App;
class Tool;

// One toolbar button: its looks, what it runs, and the pointer tool it is filed under (by the
// tool's mode). The rows that carry a tool are also the window's table of tools.
struct ToolbarEntry {
  std::string icon;
  std::string caption;
  std::function<void(App&)> command;
  const Tool* tool;
  int width;
  bool accent;
};

// The buttons, left to right.
const std::vector<ToolbarEntry>& toolbar_entries();

}  // namespace paperwren
