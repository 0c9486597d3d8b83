#include "app/model/rect_kind_looks.hpp"

#include <gtest/gtest.h>

namespace paperwren::testing {
namespace {

// Every row of the window's table is found by its kind, and a tool's row gives everything the
// window shows for it.
TEST(RectKindLooksTest, EveryRowIsFoundByItsKindAndAToolsRowIsComplete) {
  for (const auto& row : RECT_KIND_LOOKS) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    EXPECT_EQ(&rect_kind_look(row.kind), &row);
    if (row.mode) {
      for (const char* text :
           {row.title, row.glyph, row.swatch, row.swatch_color, row.note, row.undo_label}) {
        EXPECT_TRUE(text && *text);
      }
    }
  }
}

}  // namespace
}  // namespace paperwren::testing
