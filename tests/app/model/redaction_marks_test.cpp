#include "app/model/redaction_marks.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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
  marks.follow(PageChange::turned(0, GetParam().degrees, 100, 200));
  EXPECT_EQ(marks.for_page(0), Rects{GetParam().expected});
  EXPECT_EQ(marks.for_page(1), (Rects{{10, 20, 30, 60}}));
}

INSTANTIATE_TEST_SUITE_P(Turns, RotateMarksTest,
                         ::testing::Values(RotateCase{90, {180, 10, 140, 30}},
                                           RotateCase{-90, {20, 90, 60, 70}},
                                           RotateCase{180, {90, 180, 70, 140}},
                                           RotateCase{-180, {90, 180, 70, 140}},
                                           RotateCase{360, {10, 20, 30, 60}}));

using Marks = std::map<int, Rects>;

struct FollowCase {
  const char* name;
  PageChange change;
  Marks after;    // the marks once they followed the change
  Rects removed;  // what the change took away
};

// Pages 0, 1 and 3 hold marks; page 0's is near the top-left corner of a 100 x 200 page.
const Marks BEFORE = {{0, {{10, 20, 30, 60}}}, {1, {{1, 1, 2, 2}}}, {3, {{3, 3, 4, 4}}}};

// The pages that hold marks, without those left empty.
Marks pending(const RedactionMarks& marks) {
  Marks out;
  for (const auto& [page, rects] : marks.by_page()) {
    if (!rects.empty()) out[page] = rects;
  }
  return out;
}

class FollowMarksTest : public ::testing::TestWithParam<FollowCase> {};

// Each change moves the marks as it moved their pages, and follow_back puts them back as they
// stood; following again after that gives the same marks (Redo).
TEST_P(FollowMarksTest, MarksFollowAChangeAndGoBack) {
  RedactionMarks marks;
  for (const auto& [page, rects] : BEFORE) {
    for (const auto& r : rects) marks.add(page, r);
  }
  const auto removed = marks.follow(GetParam().change);
  EXPECT_EQ(removed, GetParam().removed);
  EXPECT_EQ(pending(marks), GetParam().after);

  marks.follow_back(GetParam().change, removed);
  EXPECT_EQ(pending(marks), BEFORE);
  marks.follow(GetParam().change);
  EXPECT_EQ(pending(marks), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FollowMarksTest,
    ::testing::Values(
        FollowCase{"document", PageChange::document(), BEFORE, {}},
        FollowCase{"drawn", PageChange::drawn(0), BEFORE, {}},
        FollowCase{"turned_right",
                   PageChange::turned(0, 90, 100, 200),
                   {{0, {{180, 10, 140, 30}}}, {1, {{1, 1, 2, 2}}}, {3, {{3, 3, 4, 4}}}},
                   {}},
        FollowCase{"turned_left",
                   PageChange::turned(0, -90, 100, 200),
                   {{0, {{20, 90, 60, 70}}}, {1, {{1, 1, 2, 2}}}, {3, {{3, 3, 4, 4}}}},
                   {}},
        FollowCase{"turned_over",
                   PageChange::turned(0, 180, 100, 200),
                   {{0, {{90, 180, 70, 140}}}, {1, {{1, 1, 2, 2}}}, {3, {{3, 3, 4, 4}}}},
                   {}},
        FollowCase{"flattened",
                   PageChange::flattened(1),
                   {{0, {{10, 20, 30, 60}}}, {3, {{3, 3, 4, 4}}}},
                   {{1, 1, 2, 2}}},
        FollowCase{"removed",
                   PageChange::removed(1),
                   {{0, {{10, 20, 30, 60}}}, {2, {{3, 3, 4, 4}}}},
                   {{1, 1, 2, 2}}},
        FollowCase{"removed_unmarked",
                   PageChange::removed(2),
                   {{0, {{10, 20, 30, 60}}}, {1, {{1, 1, 2, 2}}}, {2, {{3, 3, 4, 4}}}},
                   {}},
        FollowCase{"inserted",
                   PageChange::inserted(1),
                   {{0, {{10, 20, 30, 60}}}, {2, {{1, 1, 2, 2}}}, {4, {{3, 3, 4, 4}}}},
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Marks drawn since a flattening stay pending after the burned ones come back.
TEST(RedactionMarksTest, UndoingAFlatteningKeepsMarksDrawnSince) {
  RedactionMarks marks;
  marks.add(0, {1, 1, 2, 2});
  const auto burned = marks.follow(PageChange::flattened(0));
  marks.add(0, {5, 5, 6, 6});
  marks.follow_back(PageChange::flattened(0), burned);
  EXPECT_EQ(marks.for_page(0), (Rects{{1, 1, 2, 2}, {5, 5, 6, 6}}));
}

// The pages with pending marks, as the questions before a save name them (counted from 1).
TEST(RedactionMarksTest, PagesWithPendingMarksAreNamedAsTheUserCountsThem) {
  RedactionMarks marks;
  EXPECT_TRUE(marks.pages().empty());
  marks.add(4, {1, 1, 2, 2});
  marks.add(0, {1, 1, 2, 2});
  marks.add(2, {1, 1, 2, 2});
  marks.follow(PageChange::flattened(2));  // burned in: no longer pending
  EXPECT_EQ(marks.pages(), (std::vector<int>{0, 4}));

  const std::vector<std::pair<std::vector<int>, std::string>> cases = {
      {{1}, "page 2"}, {{0, 2}, "pages 1 and 3"}, {{0, 1, 4}, "pages 1, 2 and 5"}};
  for (const auto& [pages, text] : cases) EXPECT_EQ(page_list_text(pages), text);
}

}  // namespace
}  // namespace paperwren
