/*
 * Tests the text layout helpers: greedy word wrap, the characters-per-line estimate, and splitting
 * text into paragraphs that wrap separately. The wrap includes hyphen breaks, hard splits of long
 * words and tab expansion. The wrap cases run as a parameter table, one WrapCase per paragraph and
 * width.
 */
#include "platform/text_layout.hpp"

#include <gtest/gtest.h>

namespace paperwren {
namespace {

using Lines = std::vector<std::string>;

struct WrapCase {
  std::string text;
  int width;
  Lines lines;
};

class WrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, GreedyWordWrap) {
  EXPECT_EQ(wrap_paragraph(GetParam().text, GetParam().width), GetParam().lines);
}

// A line may fill the width exactly, and a word too long breaks after a hyphen or else every width
// characters. Leading spaces survive only when the text fits on one line. A tab between words
// advances to column 8 ("a" plus seven spaces) but acts as a break when wrapping, and blank or
// empty input yields no lines.
INSTANTIATE_TEST_SUITE_P(
    Paragraphs, WrapTest,
    ::testing::Values(
        WrapCase{"The quick brown fox jumps over the lazy dog again and again",
                 25,
                 {"The quick brown fox jumps", "over the lazy dog again", "and again"}},
        WrapCase{"well-known self-evident", 10, {"well-known", "self-", "evident"}},
        WrapCase{"x-ray-vision-goggles", 7, {"x-ray-", "vision-", "goggles"}},
        WrapCase{"  indented words here", 8, {"indented", "words", "here"}},
        WrapCase{"  lead kept", 20, {"  lead kept"}},
        WrapCase{"supercalifragilistic", 5, {"super", "calif", "ragil", "istic"}},
        WrapCase{"abc defghijklmnop", 3, {"abc", "def", "ghi", "jkl", "mno", "p"}},
        WrapCase{"a\tb\tc", 4, {"a", "b", "c"}}, WrapCase{"a\tb", 20, {"a       b"}},
        WrapCase{"end.  Next", 6, {"end.", "Next"}}, WrapCase{"   ", 5, {}}, WrapCase{"", 5, {}},
        // Columns count characters, not bytes.
        WrapCase{"\xc3\xa9t\xc3\xa9 \xc3\xa0 Paris", 5, {"\xc3\xa9t\xc3\xa9 \xc3\xa0", "Paris"}}));

TEST(TextLayoutTest, CharactersPerLine) {
  EXPECT_EQ(chars_per_line(200, 14), 25);
  // Even when the first argument is smaller than the second the result is 1, not 0, and a zero
  // second argument throws domain_error.
  EXPECT_EQ(chars_per_line(8, 72), 1);
  EXPECT_THROW(chars_per_line(100, 0), std::domain_error);
}

TEST(TextLayoutTest, ParagraphsWrapApartAndBlankOnesKeepAPitch) {
  EXPECT_EQ(layout_text_lines("one two three\n\nfour", 7), (Lines{"one two", "three", "", "four"}));
  EXPECT_EQ(layout_text_lines("  as typed  \nsecond", std::nullopt),
            (Lines{"  as typed  ", "second"}));
}

TEST(TextLayoutTest, SplitLinesKeepsEmptyOnes) {
  EXPECT_EQ(split_lines(""), (Lines{""}));
  EXPECT_EQ(split_lines("a\n\nb\n"), (Lines{"a", "", "b", ""}));
}

}  // namespace
}  // namespace paperwren
