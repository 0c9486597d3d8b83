#include "app/model/view_math.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace paperwren::view {
namespace {

TEST(ViewMath, ZoomIsClampedAndLabelledHalfToEven) {
  struct Case {
    double wanted, zoom;
    const char* label;
  };
  for (const Case& k : {Case{1.15, 1.15, "115%"}, Case{10, 4.0, "400%"}, Case{0.01, 0.25, "25%"},
                        Case{1.0, 1.0, "100%"}, Case{0.125 * 5, 0.625, "62%"}}) {
    SCOPED_TRACE(k.wanted);
    EXPECT_DOUBLE_EQ(clamp_zoom(k.wanted), k.zoom);
    EXPECT_EQ(zoom_label(clamp_zoom(k.wanted)), k.label);
  }
}

TEST(ViewMath, FitsForALetterPage) {
  // A 1000 x 600 canvas leaves 930 x 530 pixels.
  EXPECT_NEAR(fit_width_zoom(612, 1000), 930.0 / 612, 1e-12);
  EXPECT_NEAR(fit_page_zoom(612, 792, 1000, 600), 530.0 / 792, 1e-12);
  EXPECT_NEAR(fit_width_zoom(612, 1000), 1.5196, 1e-4);
  EXPECT_NEAR(fit_page_zoom(612, 792, 1000, 600), 0.6692, 1e-4);
  // An unmapped canvas (1 pixel) counts as 200 pixels each way.
  EXPECT_DOUBLE_EQ(fit_width_zoom(612, 1), 200.0 / 612);
  EXPECT_DOUBLE_EQ(fit_page_zoom(612, 792, 1, 1), 200.0 / 792);
}

TEST(ViewMath, WheelUnits) {
  struct Case {
    int button, delta, units;
  };
  for (const Case& k :
       {Case{4, 0, -1}, Case{5, 0, 1}, Case{0, 120, -1}, Case{0, -240, 2}, Case{0, 60, -1},
        Case{0, -60, 1}, Case{0, 0, 1}, Case{0, 30, -1}, Case{0, 359, -2}}) {
    SCOPED_TRACE(::testing::Message() << k.button << " " << k.delta);
    EXPECT_EQ(wheel_units(k.button, k.delta), k.units);
  }
}

TEST(ViewMath, PageImageStaysWithinItsBudget) {
  // Within the budget the zoom is used as it is.
  EXPECT_DOUBLE_EQ(bounded_scale(612, 792, 4.0, PAGE_PIXEL_BUDGET), 4.0);
  // The largest page the limits allow, at the largest zoom.
  for (double side : {20000.0, 14400.0, 7777.7}) {
    const double s = bounded_scale(side, side, 4.0, PAGE_PIXEL_BUDGET);
    const double pixels = double(scaled_pixels(side, s)) * scaled_pixels(side, s);
    EXPECT_LE(pixels, PAGE_PIXEL_BUDGET);
    EXPECT_GT(pixels, PAGE_PIXEL_BUDGET * 0.99);
  }
}

TEST(ViewMath, ThumbnailsAreBoundedEachAndTogether) {
  std::vector<PageSize> letter(10, PageSize{612, 792});
  for (double s : thumbnail_scales(letter)) EXPECT_DOUBLE_EQ(s, THUMB_SCALE);
  // On a 192-dpi screen thumbnails are twice as many pixels across, the same size to the eye.
  for (double s : thumbnail_scales(letter, 2.0)) EXPECT_DOUBLE_EQ(s, 2 * THUMB_SCALE);

  const auto huge = thumbnail_scales({PageSize{20000, 20000}});
  EXPECT_LE(double(scaled_pixels(20000, huge[0])) * scaled_pixels(20000, huge[0]),
            THUMB_PIXEL_BUDGET);

  std::vector<PageSize> many(5000, PageSize{20000, 20000});
  const auto scales = thumbnail_scales(many);
  double total = 0;
  for (size_t i = 0; i < many.size(); ++i) {
    total += double(scaled_pixels(20000, scales[i])) * scaled_pixels(20000, scales[i]);
  }
  EXPECT_LE(total, STRIP_PIXEL_BUDGET);
  EXPECT_GT(scaled_pixels(20000, scales[0]), 100);  // still a recognisable thumbnail
}

}  // namespace
}  // namespace paperwren::view
