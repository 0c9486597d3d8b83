#pragma once

#include <vector>

namespace paperwren {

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
