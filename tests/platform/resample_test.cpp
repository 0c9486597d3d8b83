/*
 * Tests the image-scaling helpers. fit_within computes a size that keeps the aspect ratio inside a
 * bounding box without enlarging. resize_lanczos resamples an RGB raster to a given size and keeps
 * colours where they were.
 */
#include "platform/resample.hpp"

#include <gtest/gtest.h>

namespace paperwren {
namespace {

TEST(Resample, FitWithinKeepsAspectAndNeverEnlarges) {
  struct Case {
    int w, h, max_w, max_h, out_w, out_h;
  };
  // For 1200 x 400 into 292 x 68 the height ratio 0.17 is the smaller one, giving 204 x 68, and
  // 100 x 50 already fits so it stays. For 10 x 5000 the width scales to 0.136, and the expected 1
  // shows a side is kept at least one pixel.
  for (const Case& k : {Case{1200, 400, 292, 68, 204, 68}, Case{100, 50, 292, 68, 100, 50},
                        Case{3000, 300, 292, 68, 292, 29}, Case{10, 5000, 292, 68, 1, 68}}) {
    SCOPED_TRACE(::testing::Message() << k.w << "x" << k.h);
    EXPECT_EQ(fit_within(k.w, k.h, k.max_w, k.max_h), std::make_pair(k.out_w, k.out_h));
  }
}

TEST(Resample, LanczosShrinkKeepsColoursWhereTheyWere) {
  // Left half red, right half blue, 1200 x 400 shrunk to 204 x 68.
  RasterImage image(1200, 400, RasterImage::Format::rgb, 0, 0, 255);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 600; ++x) {
      auto* p = image.pixel(x, y);
      p[0] = 255;
      p[2] = 0;
    }
  }
  const RasterImage out = resize_lanczos(image, 204, 68);
  ASSERT_EQ(out.width(), 204);
  ASSERT_EQ(out.height(), 68);
  EXPECT_EQ(out.format(), RasterImage::Format::rgb);
  // Columns 10 and 193 lie far from the colour edge, which maps to column 102 of 204, so both must
  // hold pure colour.
  for (int y : {0, 34, 67}) {
    const auto* left = out.pixel(10, y);
    const auto* right = out.pixel(193, y);
    EXPECT_EQ((std::vector<int>{left[0], left[1], left[2]}), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ((std::vector<int>{right[0], right[1], right[2]}), (std::vector<int>{0, 0, 255}));
  }
  // The edge is blended over a few pixels, not cut.
  EXPECT_GT(out.pixel(102, 30)[2], 0);
  EXPECT_THROW(resize_lanczos(image, 0, 10), std::invalid_argument);
}

}  // namespace
}  // namespace paperwren
