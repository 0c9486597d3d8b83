/*
 * Places buttons left to right and wraps when the next one would pass the toolbar width. A row's
 * first button never wraps, so an over-wide button gets a row to itself.
 */
#include "app/model/toolbar_layout.hpp"

namespace paperwren {

std::vector<ButtonSlot> toolbar_slots(const std::vector<int>& widths, int toolbar_width, int* rows,
                                      int row_height) {
  std::vector<ButtonSlot> slots;
  int x = 0, row = 0;
  for (int w : widths) {
    const int need = w + 2;
    if (x > 0 && x + need > toolbar_width) {
      ++row;
      x = 0;
    }
    slots.push_back({x + 1, row * row_height + 3});
    x += need;
  }
  if (rows) *rows = widths.empty() ? 1 : row + 1;
  return slots;
}

}  // namespace paperwren
