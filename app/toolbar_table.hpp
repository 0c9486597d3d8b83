#pragma once

#include <optional>
#include <string>
#include <vector>

namespace paperwren {

class App;
class Tool;

// One toolbar button: its looks, what it runs, and the pointer tool it is filed under (by the
// tool's mode). The rows that carry a tool are also the window's table of tools.
struct ToolbarEntry {
  std::string icon;
  std::string caption;
  void (*command)(App&);
  const Tool* tool;
  int width;
  bool accent;
};

// The 24 buttons, left to right.
const std::vector<ToolbarEntry>& toolbar_entries();

// Where each button of the given widths goes in a toolbar `toolbar_width` pixels wide: buttons keep
// their order and wrap onto a further row when the row is full. Each button has 1 pixel of
// padding left and right and 3 above and below.
struct ButtonSlot {
  int x, y;
};
inline constexpr int TOOLBAR_ROW_HEIGHT = 72;
std::vector<ButtonSlot> toolbar_slots(const std::vector<int>& widths, int toolbar_width, int* rows,
                                      int row_height = TOOLBAR_ROW_HEIGHT);

}  // namespace paperwren
