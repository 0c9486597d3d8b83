/*
 * Checks the text box helpers behind the text dialog: place_text_box lays new text out either at a
 * click, sizing the box to the text, or inside a drawn box it wraps to, and gives no value when
 * the lines do not fit; rewrite_text_box refits new text into an existing record's box;
 * is_blank_text and parse_font_size vet what was typed. Each parameterised suite runs one test per
 * case and names it after the case's name field, so those names must stay unique and valid as
 * identifiers.
 */
#include "app/model/text_box_layout.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/text_layout.hpp"

namespace paperwren {
namespace {

// One placement case: an empty width and height stand for a click rather than a drawn box, and
// lines and the record's size are checked only when fits is true.
struct PlaceCase {
  const char* name;
  std::string text;
  std::optional<double> width, height;
  double size;
  bool fits;
  std::vector<std::string> lines;  // when it fits
  double record_w, record_h;       // when it fits
};

class PlaceTextBoxTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceTextBoxTest, LaysOutOrRefuses) {
  const PlaceCase& c = GetParam();
  const RgbColor blue{0, 0, 1};
  // Page 2, the point (50, 60), Courier and blue are fixed so the test can check that each is
  // copied into the record unchanged.
  const auto placed = place_text_box(c.text, 2, 50, 60, c.width, c.height, c.size, "Courier", blue);
  ASSERT_EQ(placed.has_value(), c.fits);
  if (!c.fits) return;
  EXPECT_EQ(placed->lines, c.lines);
  const TextObject& r = placed->record;
  EXPECT_EQ(r.page, 2);
  EXPECT_EQ(r.x, 50);
  EXPECT_EQ(r.y, 60);
  EXPECT_DOUBLE_EQ(r.w, c.record_w);
  EXPECT_DOUBLE_EQ(r.h, c.record_h);
  EXPECT_EQ(r.text, c.text);
  EXPECT_EQ(r.size, c.size);
  EXPECT_EQ(r.font_family, "Courier");
  EXPECT_EQ(r.color.b, 1);
  EXPECT_FALSE(placed->marks.empty());
}

// The click cases size the box from the text: "Hi" at 10 pt gets the 80 pt minimum width and 1.5 ×
// 10 = 15 pt of height, and the blank case at 12 pt gets 1.5 × 12 = 18 pt.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceTextBoxTest,
    ::testing::Values(
        // A click: one line per paragraph, at least 80 pt wide, at least 1.5 sizes high.
        PlaceCase{"ClickShortText", "Hi", {}, {}, 10, true, {"Hi"}, 80, 15},
        PlaceCase{"ClickLongText",
                  std::string(20, 'x') + "\nsecond",
                  {},
                  {},
                  10,
                  true,
                  {std::string(20, 'x'), "second"},
                  27 * 10 * GLYPH_WIDTH_FACTOR,
                  2 * 10 * LINE_PITCH},
        // A drawn box wraps to its width and keeps its own size.
        PlaceCase{"BoxWraps",
                  "alpha beta gamma",
                  62.0,
                  40.0,
                  10,
                  true,
                  {"alpha beta", "gamma"},
                  62.0,
                  40},
        // Two lines need 1.35 + 1 sizes: 23.5 pt at 10 pt.
        PlaceCase{"JustFitsHeight", "a\nb", 200.0, 23.5, 10, true, {"a", "b"}, 200, 23.5},
        PlaceCase{"TooTall", "a\nb", 200.0, 23.4, 10, false, {}, 0, 0},
        // A narrow box wraps the text into more lines than its height holds.
        PlaceCase{"TooTallOnceWrapped", "alpha beta gamma", 30.0, 20.0, 10, false, {}, 0, 0},
        // A blank text still lays out; the dialog refuses it before (is_blank_text).
        PlaceCase{"Blank", "   ", {}, {}, 12, true, {"   "}, 80, 18}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

struct RewriteCase {
  const char* name;
  std::string text;
  bool fits;
};

class RewriteTextBoxTest : public ::testing::TestWithParam<RewriteCase> {};

// The box is five glyphs wide at 10 pt and high enough for two lines, so a six-letter word and
// three lines are refused while five two-byte é characters fit; only whether marks come back, and
// that they are not empty, is checked.
TEST_P(RewriteTextBoxTest, FitsTheBoxOrRefuses) {
  TextObject box;
  box.page = 1;
  box.x = 10;
  box.y = 20;
  box.size = 10;
  box.w = 5 * 10 * GLYPH_WIDTH_FACTOR;  // five characters wide
  box.h = 10 * LINE_PITCH + 10;         // two lines high
  box.text = "hello";
  const auto marks = rewrite_text_box(box, GetParam().text);
  ASSERT_EQ(marks.has_value(), GetParam().fits);
  if (marks) {
    EXPECT_FALSE(marks->empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteTextBoxTest,
    ::testing::Values(RewriteCase{"SameWidth", "world", true},
                      RewriteCase{"TwoLines", "one\ntwo", true}, RewriteCase{"Empty", "", true},
                      // Multi-byte characters count as one each.
                      RewriteCase{"CodePoints", "\u00e9\u00e9\u00e9\u00e9\u00e9", true},
                      RewriteCase{"TooWide", "world!", false},
                      RewriteCase{"TooTall", "a\nb\nc", false}),
    [](const ::testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });

TEST(TextBoxInputTest, BlankTextIsOnlyWhitespace) {
  EXPECT_TRUE(is_blank_text(""));
  EXPECT_TRUE(is_blank_text(" \t\n "));
  EXPECT_FALSE(is_blank_text("  a "));
}

TEST(TextBoxInputTest, FontSizeTakesAnyPositiveNumber) {
  struct Case {
    const char* typed;
    std::optional<double> size;  // none: refused
  };
  const Case cases[] = {{"14", 14},  {" 9.5 ", 9.5}, {"200", 200}, {"0", {}},   {"-3", {}},
                        {"abc", {}}, {"12pt", {}},   {"", {}},     {"nan", {}}, {"inf", {}}};
  // Each entry with a size must parse to exactly that value; every other entry must throw
  // std::invalid_argument, which covers zero, negatives, trailing units, empty input and the words
  // nan and inf.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    if (c.size) {
      EXPECT_DOUBLE_EQ(parse_font_size(c.typed), *c.size);
    } else {
      EXPECT_THROW(parse_font_size(c.typed), std::invalid_argument);
    }
  }
}

}  // namespace
}  // namespace paperwren
