/*
 * Checks content_nesting, which scans content-stream operators and reports how many Q restores
 * find no open q, and which closers, innermost first, would end the q, BT and marked-content
 * sections left open. The cases show that strings, comments, inline image data and truncated
 * strings do not hide or add operators.
 */
#include "platform/content_nesting.hpp"

#include <gtest/gtest.h>

#include <string>

namespace paperwren {
namespace {

struct NestingCase {
  const char* name;
  std::string content;
  // Number of Q operators met when no q was left to close.
  int unmatched_restores;
  // Closing operators, one per line and innermost first: for q BT BDC this is EMC, ET, Q.
  std::string closers;
};

class ContentNestingTest : public ::testing::TestWithParam<NestingCase> {};

TEST_P(ContentNestingTest, FindsWhatTheContentLeavesOpenOrClosesTooOften) {
  const ContentNesting nesting = content_nesting(GetParam().content);
  EXPECT_EQ(nesting.unmatched_restores, GetParam().unmatched_restores);
  EXPECT_EQ(nesting.closers, GetParam().closers);
}

// ET or EMC with nothing open are dropped; only a stray Q is counted, as in Q q Q Q, where the
// first and last restores give 2.
INSTANTIATE_TEST_SUITE_P(
    Contents, ContentNestingTest,
    ::testing::Values(
        NestingCase{"empty", "", 0, ""},
        NestingCase{"balanced", "q 1 0 0 1 5 5 cm BT (x) Tj ET Q /P BMC EMC", 0, ""},
        NestingCase{"unclosed_cm", "q 0.1 0 0 0.1 0 0 cm", 0, "Q\n"},
        NestingCase{"stray_restores", "Q q Q Q", 2, ""},
        NestingCase{"nested_open", "q BT /P << /MCID 0 >> BDC", 0, "EMC\nET\nQ\n"},
        NestingCase{"restore_inside_text", "q BT Q", 0, "ET\n"},
        NestingCase{"stray_text_ends_ignored", "ET EMC", 0, ""},
        NestingCase{"operators_in_strings", "BT (q q Q) Tj [(BT)] TJ ET % q\n", 0, ""},
        NestingCase{"inline_image_data",
                    std::string("BI /W 2 /H 1 /CS /G /BPC 8 ID ") + "qQ" + " EI q", 0, "Q\n"},
        NestingCase{"truncated_string", "q (never closed", 0, "Q\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContentNesting, OpenersGiveEachUnmatchedRestoreAState) {
  EXPECT_EQ(ContentNesting{}.openers(), "");
  // One q line per unmatched restore: a count of 3 gives three, so each stray Q has a state to
  // restore.
  EXPECT_EQ((ContentNesting{3, ""}.openers()), "q\nq\nq\n");
}

}  // namespace
}  // namespace paperwren
