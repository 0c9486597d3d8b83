#include "app/model/toolbar_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace paperwren::testing {
namespace {

TEST(ToolbarLayoutTest, SlotsWrapOntoFurtherRowsKeepingOrder) {
  // The window's toolbar, unscaled: 24 buttons 86 pixels wide, the 14th (Apply Redactions) 106.
  std::vector<int> widths(24, 86);
  widths[13] = 106;
  struct Case {
    int toolbar_width;
    int rows;
    int first_on_second_row;  // -1: one row
  };
  // 2132 pixels hold all 24 buttons; at 1450 "Zoom In" starts the second row.
  for (const Case& k : {Case{2132, 1, -1}, Case{2131, 2, 23}, Case{1450, 2, 16}, Case{1180, 2, 13},
                        Case{300, 8, 3}}) {
    SCOPED_TRACE(k.toolbar_width);
    int rows = 0;
    const auto slots = toolbar_slots(widths, k.toolbar_width, &rows);
    EXPECT_EQ(rows, k.rows);
    int first = -1;
    for (size_t i = 0; i < slots.size(); ++i) {
      EXPECT_LE(slots[i].x + widths[i] + 1, std::max(k.toolbar_width, widths[i] + 2));
      if (i > 0 && slots[i].y == slots[i - 1].y) {
        EXPECT_EQ(slots[i].x, slots[i - 1].x + widths[i - 1] + 2);
      }
      if (first < 0 && slots[i].y > 3) first = static_cast<int>(i);
    }
    EXPECT_EQ(first, k.first_on_second_row);
  }
}

}  // namespace
}  // namespace paperwren::testing
