/*
 * Checks how EditSession keeps a record for each text box. Placing and replacing text are undoable
 * edits that change both the record list and the words on the PDF page. A replace of a missing
 * record throws before any snapshot is taken, and text_record_at picks the box under a point. Each
 * test starts from a two-page PDF written into one temporary directory and opened in a session
 * that keeps its files in another.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/model/edit_session.hpp"
#include "app/model/text_box_layout.hpp"
#include "platform/text_layout.hpp"
#include "tests/fixtures/pdf_checks.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

class TextRecordsTest : public ::testing::Test {
 protected:
  testing::TempDir files;
  testing::TempDir session_dir;
  // Members are built in declaration order, so session_dir exists before the session is given its
  // path.
  EditSession session{session_dir.path().string()};

  void SetUp() override {
    const auto file = files / "two.pdf";
    testing::write_pdf(file, {testing::text_page("First"), testing::text_page("Second")});
    // open returns the page count, so 2 confirms that both fixture pages were loaded.
    ASSERT_EQ(session.open(file.string()), 2);
  }

  // Places `text` on `page` at (x, y) in a box `w` x `h` at 12 pt.
  void place(const std::string& text, int page, double x, double y, double w, double h) {
    const auto placed = place_text_box(text, page, x, y, w, h, 12, "Helvetica", {});
    ASSERT_TRUE(placed);
    session.place_text(placed->record, placed->marks);
  }
};

// Each edit pushes one undo entry, "Text" for a place and "Edit Text" for a replace; undoing both
// leaves no record and no placed words on page 1.
TEST_F(TextRecordsTest, PlaceAndReplaceAreUndoableEditsThatKeepTheRecords) {
  place("Hello there", 1, 100, 100, 200, 40);
  ASSERT_EQ(session.text_objects().size(), 1u);
  EXPECT_EQ(session.text_objects()[0].text, "Hello there");
  EXPECT_TRUE(session.dirty());
  ASSERT_EQ(session.undo_stack().size(), 1u);
  EXPECT_EQ(session.undo_stack().back().label, "Text");
  EXPECT_NE(testing::page_text(*session.work(), 1).find("Hello there"), std::string::npos);

  const auto marks = rewrite_text_box(session.text_objects()[0], "Goodbye");
  ASSERT_TRUE(marks);
  session.replace_text(0, "Goodbye", *marks);
  EXPECT_EQ(session.text_objects()[0].text, "Goodbye");
  EXPECT_EQ(session.undo_stack().back().label, "Edit Text");
  EXPECT_NE(testing::page_text(*session.work(), 1).find("Goodbye"), std::string::npos);

  ASSERT_TRUE(session.undo());
  EXPECT_EQ(session.text_objects()[0].text, "Hello there");
  ASSERT_TRUE(session.undo());
  EXPECT_TRUE(session.text_objects().empty());
  EXPECT_EQ(testing::page_text(*session.work(), 1).find("Hello there"), std::string::npos);
}

TEST_F(TextRecordsTest, AReplaceOfARecordThatIsGoneChangesNothing) {
  place("Kept", 0, 50, 50, 100, 20);
  PageMarks marks;
  EXPECT_THROW(session.replace_text(3, "Other", marks), std::out_of_range);
  EXPECT_EQ(session.text_objects()[0].text, "Kept");
  EXPECT_EQ(session.undo_stack().size(), 1u) << "no snapshot for an edit that cannot be made";
}

TEST_F(TextRecordsTest, TheHitIsTheLastBoxUnderThePointWithinTheMargin) {
  place("lower", 0, 100, 100, 100, 40);  // 100..200 x 88..140 with the font's ascent
  place("upper", 0, 150, 120, 100, 40);  // overlaps the first from x 150, y 108
  place("other", 1, 100, 100, 100, 40);
  struct Case {
    int page;
    PagePoint at;
    std::optional<size_t> hit;
  };
  // The first box's top is its y minus the 12 pt size, 100 − 12 = 88, so y 87 lies just above it;
  // where boxes overlap, the record placed later (index 1) wins.
  const Case cases[] = {
      {0, {120, 110}, 0},                    // only the first
      {0, {170, 125}, 1},                    // both: the later one
      {0, {100 - TEXT_HIT_MARGIN, 100}, 0},  // the margin on the left
      {0, {100 - TEXT_HIT_MARGIN - 1, 100}, {}},
      {0, {120, 100 - 12 - 1}, {}},          // above the first line's top
      {0, {120, 140 + TEXT_HIT_MARGIN}, 0},  // the margin below
      {1, {120, 110}, 2},                    // the page counts
      {0, {400, 400}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
    // The result is an index into text_objects, or no value when no box is hit on that page.
    EXPECT_EQ(session.text_record_at(c.page, c.at), c.hit);
  }
}

}  // namespace
}  // namespace paperwren
