/*
 * Checks that PageMarks records text, ticks, images, rectangles and strokes as exact PDF content
 * operators on a PdfCanvas. Positions are given from the top of the page and come out as y
 * measured from the bottom. drawn() draws a batch onto a fresh canvas and returns its content
 * stream, and each parameterised case compares that string whole. The rest checks how rectangle
 * kinds are read from names and styled from RECT_KINDS.
 */
#include "backend/page_marks.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace paperwren {
namespace {

// The operators a batch of marks records on a canvas of the given size.
std::string drawn(const PageMarks& marks, double w = 612, double h = 792) {
  PdfCanvas canvas(w, h);
  marks.draw(canvas);
  return canvas.content();
}

struct MarkCase {
  const char* name;
  PageMarks marks;
  double height;
  std::string content;
};

// Each case shows the flip at work. Text baseline is height − y − size: 792 − 72 − 12 = 708, and
// 792 − 785 − 12 = −5 is clamped to 0. A rectangle's corners are ordered first:
// rect(300,200,100,150) becomes x 100, width 200, height 50, bottom 792 − 200 = 592. The 200×100
// image keeps its 2:1 aspect at 180×90, with bottom 792 − 50 − 90 = 652.
class PageMarkGeometryTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(PageMarkGeometryTest, DrawsTheDocumentedGeometry) {
  EXPECT_EQ(drawn(GetParam().marks, 612, GetParam().height), GetParam().content);
}

// This is a 200 by 100 image, so its 2:1 aspect is kept when it is scaled.
const RasterImage WIDE(200, 100, RasterImage::Format::rgb, 0, 0, 0);

// In the Catmull-Rom case, the end points are repeated as neighbours. The first control point is
// (0,0) + ((10,0) − (0,0))/6 = (1.6667, 0), and the second is (10,0) − ((20,10) − (0,0))/6 =
// (6.6667, −1.6667), which flips to 101.6667. A NaN colour leaves out the RG operator, so the
// stroke stays black.
INSTANTIATE_TEST_SUITE_P(
    Marks, PageMarkGeometryTest,
    ::testing::Values(
        MarkCase{"TextBaseline", PageMarks().text(72, 72, "Hi"), 792,
                 "q\n0 0 0 rg\nBT /F1 12 Tf 72 708 Td (Hi) Tj ET\nQ\n"},
        MarkCase{"TextBaselineNeverBelowPage", PageMarks().text(72, 785, "Hi"), 792,
                 "q\n0 0 0 rg\nBT /F1 12 Tf 72 0 Td (Hi) Tj ET\nQ\n"},
        MarkCase{"TextFontAndColour", PageMarks().text(10, 20, "A", 9, "Courier", {0, 0, 1}), 100,
                 "q\n0 0 1 rg\nBT /F1 9 Tf 10 71 Td (A) Tj ET\nQ\n"},
        MarkCase{"Tick", PageMarks().check(100, 100), 792,
                 "q\n2.4 w\n100 692 m 107 684 l S\n107 684 m 120 700 l S\nQ\n"},
        MarkCase{"ImageKeepsAspect", PageMarks().image(100, 50, WIDE), 792,
                 "q\nq 180 0 0 90 100 652 cm /Im1 Do Q\nQ\n"},
        MarkCase{"Highlight", PageMarks().rect(300, 200, 100, 150), 792,
                 "q\n1 0.9 0 rg\n/GS1 gs\n100 592 200 50 re f\nQ\n"},
        MarkCase{"HighlightCornersSwapped", PageMarks().rect(100, 150, 300, 200), 792,
                 "q\n1 0.9 0 rg\n/GS1 gs\n100 592 200 50 re f\nQ\n"},
        MarkCase{"Whiteout", PageMarks().rect(0, 0, 10, 10, "whiteout"), 100,
                 "q\n1 1 1 rg\n0 90 10 10 re f\nQ\n"},
        MarkCase{"OtherKindIsBlack", PageMarks().rect(0, 0, 10, 10, "box"), 100,
                 "q\n0 0 0 rg\n0 90 10 10 re f\nQ\n"},
        MarkCase{"WhiteoutKind", PageMarks().rect(0, 0, 10, 10, RectKind::whiteout), 100,
                 "q\n1 1 1 rg\n0 90 10 10 re f\nQ\n"},
        MarkCase{"BoxKind", PageMarks().rect(0, 0, 10, 10, RectKind::box), 100,
                 "q\n0 0 0 rg\n0 90 10 10 re f\nQ\n"},
        MarkCase{"CatmullRomWorkedExample", PageMarks().stroke({{0, 0}, {10, 0}, {20, 10}}), 100,
                 "q\n2 w\n0 0 0 RG\n0 100 m\n1.6667 100 6.6667 101.6667 10 100 c\n"
                 "13.3333 98.3333 18.3333 91.6667 20 90 c\nS\nQ\n"},
        MarkCase{"TwoPointsAreALine", PageMarks().stroke({{0, 0}, {10, 5}}, 3, {1, 0, 0}), 100,
                 "q\n3 w\n1 0 0 RG\n0 100 m\n10 95 l\nS\nQ\n"},
        MarkCase{"OnePointHasNoSegment", PageMarks().stroke({{5, 5}}), 100,
                 "q\n2 w\n0 0 0 RG\n5 95 m\nS\nQ\n"},
        MarkCase{"NoPointsDrawNothing", PageMarks().stroke({}), 100, "q\n2 w\n0 0 0 RG\nQ\n"},
        MarkCase{"UnusableColourStaysBlack",
                 PageMarks().stroke({{0, 0}, {1, 1}}, 2, {std::nan(""), 0, 0}), 100,
                 "q\n2 w\n0 100 m\n1 99 l\nS\nQ\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// An unknown font and an empty image are refused when the mark is added, not later in draw.
TEST(PageMarksTest, BadArgumentsFailBeforeAnythingIsDrawn) {
  EXPECT_THROW(PageMarks().text(0, 0, "x", 12, "Comic Sans"), CanvasError);
  EXPECT_THROW(PageMarks().image(0, 0, RasterImage()), CanvasError);
}

// Every row of the kinds' table: its name reads back as its kind, and marks take its style.
TEST(PageMarksTest, EveryKindReadsBackByNameWithItsRowsStyle) {
  for (const auto& row : RECT_KINDS) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(rect_kind(row.name), row.kind);
    // Comparing addresses shows that rect_kind_info returns a reference to the table's own row,
    // not a copy.
    EXPECT_EQ(&rect_kind_info(row.kind), &row);
    EXPECT_EQ(rect_style(row.kind).fill, row.fill);
    EXPECT_DOUBLE_EQ(rect_style(row.name).opacity, row.opacity);
  }
}

TEST(PageMarksTest, KindNamesReadAsKinds) {
  EXPECT_EQ(rect_kind("highlight"), RectKind::highlight);
  EXPECT_EQ(rect_kind("whiteout"), RectKind::whiteout);
  // Names match exactly and case-sensitively, so "Highlight", "redact" and the empty string all
  // fall back to box.
  for (const char* other : {"box", "redact", "", "Highlight"}) {
    EXPECT_EQ(rect_kind(other), RectKind::box) << other;
  }
}

TEST(PageMarksTest, HighlightOpacityIsShared) {
  EXPECT_DOUBLE_EQ(rect_style("highlight").opacity, 0.32);
  EXPECT_EQ(rect_style("highlight").fill, (RgbColor{1, 0.9, 0}));
}

}  // namespace
}  // namespace paperwren
