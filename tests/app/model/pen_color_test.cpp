/*
 * Checks that "#rrggbb" text, in either letter case, becomes components from 0 to 1, each pair
 * divided by 255, and that any other form throws std::invalid_argument.
 */
#include "app/model/pen_color.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace paperwren {
namespace {

TEST(PenColorTest, HexDigitsBecomeComponents) {
  const RgbColor c = rgb_from_hex("#e21b2d");
  EXPECT_DOUBLE_EQ(c.r, 0.8862745098039215);
  EXPECT_DOUBLE_EQ(c.g, 0.10588235294117647);
  EXPECT_DOUBLE_EQ(c.b, 0.17647058823529413);
  EXPECT_EQ(rgb_from_hex("#FFffFF"), (RgbColor{1, 1, 1}));
}

TEST(PenColorTest, OtherTextIsRefused) {
  for (const char* bad : {"", "e21b2d", "#e21b2", "#e21b2dd", "#g21b2d", "red"}) {
    EXPECT_THROW(rgb_from_hex(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace paperwren
