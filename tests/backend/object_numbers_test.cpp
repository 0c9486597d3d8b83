// The object-number guard reads headers by the token rules of the renderer's repair, so that no
// spelling of a header hides a number the repair would size its tables by.
#include "backend/object_numbers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace paperwren {
namespace {

using namespace std::string_literals;

struct HeaderCase {
  const char* name;
  std::string bytes;
  long long highest;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class ObjectHeaderScanTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ObjectHeaderScanTest, FindsTheNumberTheRepairWouldKeep) {
  ObjectHeaderScan scan;
  scan.feed(GetParam().bytes);
  EXPECT_EQ(scan.highest(), GetParam().highest);
}

// Fed one byte at a time, as a header split between two blocks of the file arrives.
TEST_P(ObjectHeaderScanTest, ReadsTheSameAcrossBlockBoundaries) {
  ObjectHeaderScan scan;
  for (const char c : GetParam().bytes) scan.feed(std::string_view(&c, 1));
  EXPECT_EQ(scan.highest(), GetParam().highest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ObjectHeaderScanTest,
    ::testing::Values(
        HeaderCase{"plain", "1 0 obj\n<<>>\nendobj\n4000000 0 obj\n<<>>\nendobj\n", 4000000},
        HeaderCase{"comment_before_obj", "4000000 0%comment\nobj\n<<>>", 4000000},
        HeaderCase{"comment_between_numbers", "4000000%a\r%b\r\n0 obj", 4000000},
        HeaderCase{"leading_zeros", "0000000000004000000 0 obj", 4000000},
        HeaderCase{"any_whitespace", "\f4000000\t\0\n0\r\nobj"s, 4000000},
        HeaderCase{"obj_ends_the_file", "12 0 obj", 12},
        HeaderCase{"delimiter_after_obj", "12 0 obj<<>>", 12},
        // A '%' inside a string is no comment to the repair's reading of a dictionary.
        HeaderCase{"percent_in_a_string", "<< /A (50%) >> 4000000 0 obj", 4000000},
        HeaderCase{"beyond_the_repairs_range", "8388608 0 obj 8388607 0 obj", 8388607},
        // 2^32 + 7: the repair's integers wrap around 32 bits.
        HeaderCase{"wraps_around_32_bits", "4294967303 0 obj", 7},
        HeaderCase{"not_an_integer", "4000000.0 0 obj 4000000x 0 obj", -1},
        HeaderCase{"negative", "-4000000 0 obj", -1},
        HeaderCase{"longer_keyword", "4000000 0 objx", -1},
        HeaderCase{"obj_inside_a_comment", "4000000 0 %obj\n", -1},
        HeaderCase{"a_token_between", "4000000 0 R obj", -1},
        HeaderCase{"after_a_long_run_of_stream_bytes", std::string(5000, '\x97') + " 12 0 obj", 12},
        HeaderCase{"glued_to_stream_bytes",
                   "\x97\x97"
                   "4000000 0 obj",
                   -1},
        HeaderCase{"after_a_long_comment", "%" + std::string(5000, 'c') + "\r12 0 obj", 12},
        HeaderCase{"no_headers", "%PDF-1.7\n", -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace paperwren
