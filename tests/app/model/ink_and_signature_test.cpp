/*
 * Checks two pieces of drawing geometry: the smoothing of a pen stroke's points, and the size and
 * place of a signature set down by a horizontal drag, each against worked values.
 */
#include <gtest/gtest.h>

#include "app/model/ink.hpp"
#include "app/model/signature_geometry.hpp"

namespace paperwren {
namespace {

TEST(SmoothPointsTest, ShortStrokesComeBackUnchanged) {
  const std::vector<PagePoint> two{{1, 2}, {3, 4}};
  EXPECT_EQ(_smooth_points(two), two);
  EXPECT_TRUE(_smooth_points({}).empty());
}

TEST(SmoothPointsTest, TwoChaikinPasses) {
  const std::vector<PagePoint> pts{{0, 0}, {10, 0}, {10, 10}};
  // One pass cuts each segment at a quarter and three quarters, so 0..10 first gives 2.5 and 7.5;
  // the second pass cuts 0..2.5 into 0.625 and 1.875.
  const std::vector<PagePoint> expected{{0, 0},     {0.625, 0},     {1.875, 0},     {3.75, 0},
                                        {6.25, 0},  {8.125, 0.625}, {9.375, 1.875}, {10, 3.75},
                                        {10, 6.25}, {10, 8.125},    {10, 9.375},    {10, 10}};
  auto out = _smooth_points(pts);
  ASSERT_EQ(out.size(), expected.size());
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_DOUBLE_EQ(out[i].x, expected[i].x) << i;
    EXPECT_DOUBLE_EQ(out[i].y, expected[i].y) << i;
  }
}

TEST(SmoothPointsTest, FirstAndLastPointsStayAndCountQuadruples) {
  std::vector<PagePoint> pts;
  for (int i = 0; i < 10; ++i) pts.push_back({i * 3.0, (i % 3) * 5.0});
  auto out = _smooth_points(pts);
  // n points give 2n after one pass and 4n after two.
  EXPECT_EQ(out.size(), 4 * pts.size());
  EXPECT_EQ(out.front(), pts.front());
  EXPECT_EQ(out.back(), pts.back());
}

// One drag distance, with the ghost width shown while dragging and the width of the placed
// signature.
struct SignatureCase {
  double dx;
  double ghost_width;
  double placed_width;
};

class SignatureGeometryTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureGeometryTest, WidthFromHorizontalDrag) {
  const auto& c = GetParam();
  const double start = 100, ratio = 0.5;
  EXPECT_DOUBLE_EQ(signature_ghost_width(start, start + c.dx), c.ghost_width);
  EXPECT_DOUBLE_EQ(signature_ghost_width(start, start - c.dx), c.ghost_width);
  const auto placed = signature_placement(start, start + c.dx, 300, ratio);
  EXPECT_DOUBLE_EQ(placed.width, c.placed_width);
  // Centred on the release point.
  EXPECT_DOUBLE_EQ(placed.x + placed.width / 2, start + c.dx);
  // The placed height is width times ratio, so its top lies half that height above the release y
  // of 300.
  EXPECT_DOUBLE_EQ(placed.y_top + placed.width * ratio / 2, 300);
}

// A drag of 0 gives 180 for both widths; drags of 10 and 12 show a 90 ghost yet place 180; 50
// gives 90 for both and 200 gives 200 for both.
INSTANTIATE_TEST_SUITE_P(Drags, SignatureGeometryTest,
                         ::testing::Values(SignatureCase{0, 180, 180}, SignatureCase{10, 90, 180},
                                           SignatureCase{12, 90, 180}, SignatureCase{50, 90, 90},
                                           SignatureCase{200, 200, 200}));

}  // namespace
}  // namespace paperwren
