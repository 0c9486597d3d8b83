/*
 * Checks that the renderer's batch page-size query agrees with asking for one page at a time. The
 * pages cover rotations, crop boxes, offset media boxes and boxes inherited through a nested page
 * tree. A shared helper compares the two answers page by page. Each test first writes its PDF into
 * a temporary directory and then opens it.
 */
#include <gtest/gtest.h>

#include "platform/renderer/renderer.hpp"
#include "tests/fixtures/hostile_pdfs.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

void expect_sizes_match_page_by_page(const RenderDocument& doc) {
  const auto sizes = doc.page_sizes();
  // The count is asserted rather than expected, so a short list stops the test before sizes[i]
  // reads past its end.
  ASSERT_EQ(static_cast<int>(sizes.size()), doc.page_count());
  for (int i = 0; i < doc.page_count(); ++i) {
    const auto one = doc.page_size(i);
    EXPECT_DOUBLE_EQ(sizes[i].width, one.width) << i;
    EXPECT_DOUBLE_EQ(sizes[i].height, one.height) << i;
  }
}

TEST(RendererPageSizesTest, AllAtOnceEqualsPageByPage) {
  testing::TempDir dir;
  std::vector<testing::PageSpec> pages(6);
  pages[1].rotate = 90;
  pages[2].crop = testing::Box{10, 20, 310, 420};
  pages[3].media = {50, 50, 662, 842};
  pages[3].rotate = 270;
  pages[4].media = {0, 0, 200, 100};
  pages[5].rotate = -90;
  pages[5].crop = testing::Box{0, 0, 100, 700};
  const auto path = dir / "mixed.pdf";
  testing::write_pdf(path, pages);
  expect_sizes_match_page_by_page(RenderDocument(path.string()));
}

TEST(RendererPageSizesTest, NestedTreeWithInheritedBoxes) {
  testing::TempDir dir;
  // Root -> two inner nodes, the first with its own media box inherited by its pages.
  const std::string pdf = testing::raw_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>",
       "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 612 792] >>",
       "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /MediaBox [0 0 300 500] >>",
       "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 /Rotate 90 >>",
       "<< /Type /Page /Parent 3 0 R >>", "<< /Type /Page /Parent 3 0 R /Rotate 180 >>",
       "<< /Type /Page /Parent 4 0 R >>"});
  const auto path = dir / "nested.pdf";
  testing::write_bytes(path, pdf);
  RenderDocument doc(path.string());
  expect_sizes_match_page_by_page(doc);
  // The third page sits under the inner node that has /Rotate 90 and no box of its own, so it
  // takes the root's 612 x 792 box turned a quarter, giving width 792.
  EXPECT_DOUBLE_EQ(doc.page_sizes()[2].width, 792);
}

}  // namespace
}  // namespace paperwren
