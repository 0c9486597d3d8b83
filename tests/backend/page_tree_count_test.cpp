/*
 * Tests count_pages against small page trees written as raw PDF objects, varying the limit
 * argument and damaging the tree. The damage covers a wrong or missing /Count, duplicate kids,
 * cycles, kids that are not dictionaries and nesting past MAX_PDF_TREE_DEPTH. Each expectation is
 * the number of page leaves reached through /Kids: a node is visited once, and a page counts each
 * time it is listed.
 */
#include "backend/page_tree_count.hpp"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <string>
#include <vector>

#include "tests/fixtures/hostile_pdfs.hpp"

namespace paperwren {
namespace {

using testing::raw_pdf;

// Object 1 the catalog, 2 the root node with `root` entries, 3 a page, then `more`.
std::string tree(const std::string& root, const std::vector<std::string>& more = {}) {
  // Objects are numbered from 1 in list order, so the extra objects in `more` start at object 4
  // and are referenced as 4 0 R, 5 0 R and so on.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages " + root + " >>",
                                      "<< /Type /Page /MediaBox [0 0 10 10] >>"};
  objects.insert(objects.end(), more.begin(), more.end());
  return raw_pdf(objects);
}

const std::string PAGE = "<< /Type /Page /MediaBox [0 0 10 10] >>";

struct CountCase {
  const char* name;
  std::string pdf;
  size_t limit;
  size_t expected;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class PageCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(PageCountTest, CountsAsThePageListWould) {
  QPDF pdf;
  // Damaged trees make QPDF warn while parsing; the warnings are silenced so that only count_pages
  // decides the result.
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("tree.pdf", GetParam().pdf.data(), GetParam().pdf.size());
  EXPECT_EQ(count_pages(pdf, GetParam().limit), GetParam().expected);
}

// With limit 1, an honest /Count of 3 is taken as it stands, but a /Count of 1 below the three
// listed kids is not, and the walk still finds 3. A node reached twice or through a cycle adds its
// pages once. With no /Kids the result is 0 despite /Count 4.
INSTANTIATE_TEST_SUITE_P(
    Trees, PageCountTest,
    ::testing::Values(
        CountCase{"within_limit", tree("/Kids [3 0 R 4 0 R 5 0 R] /Count 3", {PAGE, PAGE}), 5, 3},
        // Past the limit an honest /Count gives the number without reading the rest.
        CountCase{"beyond_limit_honest_count",
                  tree("/Kids [3 0 R 4 0 R 5 0 R] /Count 3", {PAGE, PAGE}), 1, 3},
        CountCase{"beyond_limit_count_too_small",
                  tree("/Kids [3 0 R 4 0 R 5 0 R] /Count 1", {PAGE, PAGE}), 1, 3},
        CountCase{"beyond_limit_count_missing", tree("/Kids [3 0 R 4 0 R 5 0 R]", {PAGE, PAGE}), 2,
                  3},
        CountCase{"page_named_twice_counts_twice", tree("/Kids [3 0 R 3 0 R] /Count 2"), 5, 2},
        CountCase{"node_named_twice_counts_once",
                  tree("/Kids [4 0 R 4 0 R] /Count 2",
                       {"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>", PAGE}),
                  5, 2},
        CountCase{"node_listing_itself", tree("/Kids [2 0 R 3 0 R] /Count 1"), 5, 1},
        CountCase{"nodes_listing_each_other",
                  tree("/Kids [4 0 R] /Count 1", {"<< /Type /Pages /Kids [2 0 R 3 0 R] >>"}), 5, 1},
        CountCase{"kids_not_dictionaries", tree("/Kids [null 7 (x) 3 0 R] /Count 1"), 5, 1},
        CountCase{"no_kids", tree("/Count 4"), 5, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageCountDepthTest, TreeNestedTooDeeplyIsRefused) {
  // Node k lists node k + 1; the last lists the page.
  const int depth = MAX_PDF_TREE_DEPTH + 2;
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
  for (int k = 0; k < depth; ++k) {
    objects.push_back("<< /Type /Pages /Kids [" + std::to_string(k + 3) + " 0 R] /Count 1 >>");
  }
  objects.push_back(PAGE);
  const std::string bytes = raw_pdf(objects);
  QPDF pdf;
  pdf.processMemoryFile("deep.pdf", bytes.data(), bytes.size());
  EXPECT_THROW(count_pages(pdf, 5000), PageTreeError);
}

}  // namespace
}  // namespace paperwren
