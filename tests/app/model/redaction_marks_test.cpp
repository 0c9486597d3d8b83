#include "app/model/redaction_marks.hpp"

#include <gtest/gtest.h>

namespace paperwren {
namespace {

using Rects = std::vector<PageRect>;

TEST(RedactionMarksTest, MarksStayOnTheirPage) {
  RedactionMarks marks;
  EXPECT_TRUE(marks.empty());
  marks.add(2, {1, 2, 3, 4});
  marks.add(2, {5, 6, 7, 8});
  EXPECT_EQ(marks.for_page(2), (Rects{{1, 2, 3, 4}, {5, 6, 7, 8}}));
  EXPECT_TRUE(marks.for_page(0).empty());
  marks.clear_page(2);
  EXPECT_TRUE(marks.empty());
}

struct RotateCase {
  int degrees;
  PageRect expected;
};

class RotateMarksTest : public ::testing::TestWithParam<RotateCase> {};

// A 100 x 200 page with a mark near its top-left corner.
TEST_P(RotateMarksTest, MarksTurnWithThePage) {
  RedactionMarks marks;
  marks.add(0, {10, 20, 30, 60});
  marks.add(1, {10, 20, 30, 60});
  marks.rotate_page(0, GetParam().degrees, 100, 200);
  EXPECT_EQ(marks.for_page(0), Rects{GetParam().expected});
  EXPECT_EQ(marks.for_page(1), (Rects{{10, 20, 30, 60}}));
}

INSTANTIATE_TEST_SUITE_P(Turns, RotateMarksTest,
                         ::testing::Values(RotateCase{90, {180, 10, 140, 30}},
                                           RotateCase{-90, {20, 90, 60, 70}},
                                           RotateCase{180, {90, 180, 70, 140}},
                                           RotateCase{-180, {90, 180, 70, 140}},
                                           RotateCase{360, {10, 20, 30, 60}}));

TEST(RedactionMarksTest, DeletingAPageDropsItsMarksAndShiftsLaterOnes) {
  RedactionMarks marks;
  marks.add(0, {0, 0, 1, 1});
  marks.add(1, {1, 1, 2, 2});
  marks.add(3, {3, 3, 4, 4});
  marks.delete_page(1);
  EXPECT_EQ(marks.for_page(0), (Rects{{0, 0, 1, 1}}));
  EXPECT_TRUE(marks.for_page(1).empty());
  EXPECT_EQ(marks.for_page(2), (Rects{{3, 3, 4, 4}}));
  EXPECT_TRUE(marks.for_page(3).empty());
}

TEST(RedactionMarksTest, MovesGoBackAndForth) {
  RedactionMarks marks;
  marks.add(0, {10, 20, 30, 60});
  marks.add(1, {1, 1, 2, 2});
  marks.add(2, {3, 3, 4, 4});
  const auto before = marks.by_page();

  for (int degrees : {90, -90, 180, 270}) {
    const auto turn = marks.rotate_page(0, degrees, 100, 200);
    const auto turned = marks.by_page();
    marks.undo(turn);
    EXPECT_EQ(marks.by_page(), before) << degrees;
    marks.redo(turn);
    EXPECT_EQ(marks.by_page(), turned) << degrees;
    marks.undo(turn);
  }

  const auto removal = marks.delete_page(1);
  const auto after_delete = marks.by_page();
  marks.undo(removal);
  EXPECT_EQ(marks.by_page(), before);
  marks.redo(removal);
  EXPECT_EQ(marks.by_page(), after_delete);
}

// The pages with pending marks, as the questions before a save name them (counted from 1).
TEST(RedactionMarksTest, PagesWithPendingMarksAreNamedAsTheUserCountsThem) {
  RedactionMarks marks;
  EXPECT_TRUE(marks.pages().empty());
  marks.add(4, {1, 1, 2, 2});
  marks.add(0, {1, 1, 2, 2});
  marks.add(2, {1, 1, 2, 2});
  marks.apply_page(2);  // burned in: no longer pending
  EXPECT_EQ(marks.pages(), (std::vector<int>{0, 4}));

  const std::vector<std::pair<std::vector<int>, std::string>> cases = {
      {{1}, "page 2"}, {{0, 2}, "pages 1 and 3"}, {{0, 1, 4}, "pages 1, 2 and 5"}};
  for (const auto& [pages, text] : cases) EXPECT_EQ(page_list_text(pages), text);
}

}  // namespace
}  // namespace paperwren
