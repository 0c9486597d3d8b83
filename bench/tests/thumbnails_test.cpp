/*
 * Checks render_thumbnails at 1, 3, 0 and 20 threads. Every page of a nine-page document must
 * reach the receiver exactly once, on the calling thread, with the image that a direct render at
 * the strip's scale gives. An exception thrown by the receiver must stop the run and reach the
 * caller. A missing file must raise RenderError.
 */
#include "bench/thumbnails.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <thread>

#include "app/model/view_math.hpp"
#include "platform/renderer/renderer.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren::bench {
namespace {

using paperwren::testing::TempDir;

class ThumbnailsTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    std::vector<paperwren::testing::PageSpec> pages;
    for (int i = 0; i < 8; ++i) {
      // Widths of 300 + 20 × i points, from 300 to 440, give each page a different size and so
      // different thumbnail dimensions.
      pages.push_back(paperwren::testing::text_page("Page " + std::to_string(i + 1),
                                                    {0, 0, 300.0 + 20 * i, 400}));
    }
    // Too large for the usual thumbnail scale: the strip draws it smaller.
    pages.push_back(paperwren::testing::text_page("Poster", {0, 0, 14000, 14000}));
    paperwren::testing::write_pdf(path_, pages);
  }
  TempDir dir_;
  std::filesystem::path path_ = dir_ / "doc.pdf";
};

TEST_P(ThumbnailsTest, EveryPageArrivesOnceOnTheCallingThreadAsTheStripDrawsIt) {
  const auto caller = std::this_thread::get_id();
  std::map<int, RasterImage> received;
  bool off_thread = false;
  // Records whether any call arrived on another thread and whether any page arrived twice.
  const int pages = render_thumbnails(path_, GetParam(), [&](int page, RasterImage&& image) {
    off_thread |= std::this_thread::get_id() != caller;
    EXPECT_TRUE(received.emplace(page, std::move(image)).second) << "page " << page << " twice";
  });
  EXPECT_EQ(pages, 9);
  EXPECT_FALSE(off_thread);
  ASSERT_EQ(received.size(), 9u);
  RenderDocument doc(path_);
  std::vector<view::PageSize> sizes;
  for (const auto& size : doc.page_sizes()) sizes.push_back({size.width, size.height});
  const auto scales = view::thumbnail_scales(sizes);
  // The poster's scale must be below THUMB_SCALE, so the comparison below covers the reduced case.
  ASSERT_LT(scales[8], view::THUMB_SCALE);
  for (const auto& [page, image] : received) {
    // Each image must match a single document's render pixel for pixel, whatever the number of
    // workers.
    EXPECT_EQ(image, doc.render(page, scales[page])) << "page " << page;
  }
}

TEST_P(ThumbnailsTest, AnErrorOfTheReceiverStopsTheRunAndReachesTheCaller) {
  int seen = 0;
  EXPECT_THROW(render_thumbnails(path_, GetParam(),
                                 [&](int, RasterImage&&) {
                                   // Throws on the second image; seen staying at 2 shows that no
                                   // page reached the receiver after the throw.
                                   if (++seen == 2) throw std::runtime_error("window gone");
                                 }),
               std::runtime_error);
  EXPECT_EQ(seen, 2);
}

// 0 lets default_thumbnail_threads choose, and 20 exceeds the 9 pages.
INSTANTIATE_TEST_SUITE_P(Threads, ThumbnailsTest, ::testing::Values(1, 3, 0, 20));

TEST(Thumbnails, AFileThatCannotBeOpenedIsARenderError) {
  TempDir dir;
  EXPECT_THROW(render_thumbnails(dir / "missing.pdf", 4, [](int, RasterImage&&) {}), RenderError);
}

}  // namespace
}  // namespace paperwren::bench
