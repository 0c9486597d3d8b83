#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/renderer/renderer.hpp"
#include "tests/fixtures/hostile_pdfs.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

struct TreeCase {
  const char* name;
  std::vector<std::string> objects;
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

// What one document shows for a page: its rendered width, which tells the pages apart here, or
// the error's text.
std::string shown(const RenderDocument& doc, int index) {
  try {
    return std::to_string(doc.render(index, 1.0).width());
  } catch (const std::exception& e) {
    return e.what();
  }
}

class RendererPageMapTest : public ::testing::TestWithParam<TreeCase> {};

// A document that loads many pages finds them through MuPDF's page map; each index must still
// show the page that a document opened for that page alone shows.
TEST_P(RendererPageMapTest, ManyPagesFromOneDocumentShowWhatSinglePagesShow) {
  testing::TempDir dir;
  const auto path = (dir / "tree.pdf").string();
  testing::write_bytes(path, testing::raw_pdf(GetParam().objects));
  const RenderDocument shared(path);
  const int count = shared.page_count();
  std::vector<int> order;
  for (int i = 0; i < count; ++i) order.push_back(i);
  for (int i = count - 1; i >= 0; --i) order.push_back(i);
  for (int i : order) EXPECT_EQ(shown(shared, i), shown(RenderDocument(path), i)) << "page " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Trees, RendererPageMapTest,
    ::testing::Values(
        TreeCase{
            "honest_nested",
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 >>",
             "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>",
             "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 >>",
             "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 50] >>",
             "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 50] >>",
             "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 300 50] >>",
             "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 400 50] >>"}},
        // The first inner node claims one page and holds two: the lookup skips by the claim.
        TreeCase{
            "count_too_small",
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
             "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 1 >>",
             "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 >>",
             "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 50] >>",
             "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 50] >>",
             "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 300 50] >>",
             "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 400 50] >>"}},
        // The inner nodes' claims are wrong but add up to the root's: the lookup finds other
        // pages than a walk by /Type does.
        TreeCase{
            "inner_counts_shifted",
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 >>",
             "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 1 >>",
             "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 3 >>",
             "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 50] >>",
             "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 50] >>",
             "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 300 50] >>",
             "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 400 50] >>"}},
        // Nodes without /Type: the lookup guesses from /Kids, the map refuses them.
        TreeCase{
            "untyped_nodes",
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
             "<< /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>",
             "<< /Parent 2 0 R /MediaBox [0 0 300 50] >>",
             "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 50] >>",
             "<< /Parent 3 0 R /MediaBox [0 0 200 50] >>"}},
        // The root claims more pages than the tree holds.
        TreeCase{
            "count_too_large",
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 5 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 50] >>"}}));

}  // namespace
}  // namespace paperwren
