/*
 * Checks PageViewState's rules. A fresh state is on page 0 at DEFAULT_ZOOM with no size. clamp_to
 * keeps the page between 0 and count minus 1, and gives 0 for an empty document or a negative
 * page. shown records the scale and pixel size but leaves the zoom alone.
 */
#include "app/model/view_state.hpp"

#include <gtest/gtest.h>

namespace paperwren::testing {
namespace {

TEST(PageViewStateTest, StartsOnTheFirstPageAtTheDefaultZoom) {
  const PageViewState view;
  EXPECT_EQ(view.page(), 0);
  EXPECT_DOUBLE_EQ(view.zoom(), PageViewState::DEFAULT_ZOOM);
  EXPECT_DOUBLE_EQ(view.scale(), PageViewState::DEFAULT_ZOOM);
  EXPECT_EQ(view.width(), 0);
  EXPECT_EQ(view.height(), 0);
}

struct ClampCase {
  int page;
  int count;
  int expected;
};

class PageViewClampTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(PageViewClampTest, KeepsThePageInsideTheDocument) {
  const ClampCase& k = GetParam();
  PageViewState view;
  view.set_page(k.page);
  view.clamp_to(k.count);
  EXPECT_EQ(view.page(), k.expected);
}

// {4, 4, 3}: page 4 of a four-page document falls back to the last index, 3. {3, 0, 0}: an empty
// document still leaves page 0.
INSTANTIATE_TEST_SUITE_P(Cases, PageViewClampTest,
                         ::testing::Values(ClampCase{2, 5, 2}, ClampCase{4, 4, 3},
                                           ClampCase{7, 1, 0}, ClampCase{3, 0, 0},
                                           ClampCase{-1, 3, 0}));

TEST(PageViewStateTest, ADrawingRecordsItsScaleAndSizeButNotTheZoom) {
  PageViewState view;
  view.set_zoom(2.0);
  view.shown(1.5, 900, 1200);
  EXPECT_DOUBLE_EQ(view.zoom(), 2.0);
  EXPECT_DOUBLE_EQ(view.scale(), 1.5);
  EXPECT_EQ(view.width(), 900);
  EXPECT_EQ(view.height(), 1200);
}

}  // namespace
}  // namespace paperwren::testing
