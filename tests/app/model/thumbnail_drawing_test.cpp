#include "app/model/thumbnail_drawing.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/model/view_math.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

using paperwren::testing::TempDir;

// Draws everything the queue hands out on this thread; returns what was finished, in order.
std::vector<FinishedThumbnail> draw_here(ThumbnailQueue& queue, const std::string& file,
                                         const std::vector<double>& scales) {
  draw_thumbnails(queue, file, scales);
  return queue.take_finished();
}

std::vector<size_t> pages_of(const std::vector<FinishedThumbnail>& finished) {
  std::vector<size_t> pages;
  for (const auto& f : finished) pages.push_back(f.page);
  return pages;
}

class ThumbnailDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pages of different shapes, and one too large for a thumbnail at the usual scale: every
    // page has a scale of its own.
    std::vector<paperwren::testing::PageSpec> pages;
    for (int i = 0; i < 5; ++i) {
      pages.push_back(paperwren::testing::text_page("Page " + std::to_string(i + 1),
                                                    {0, 0, 300.0 + 40 * i, 400}));
    }
    pages.push_back(paperwren::testing::text_page("Poster", {0, 0, 14000, 14000}));
    paperwren::testing::write_pdf(path_, pages);
    RenderDocument document(path_);
    std::vector<view::PageSize> sizes;
    for (const auto& size : document.page_sizes()) sizes.push_back({size.width, size.height});
    scales_ = view::thumbnail_scales(sizes);
  }

  TempDir dir_;
  std::string path_ = dir_ / "doc.pdf";
  std::vector<double> scales_;
};

TEST_F(ThumbnailDrawingTest, PagesAreDrawnAtTheirScalesInQueueOrderWithPagesBroughtForward) {
  ASSERT_EQ(scales_.size(), 6u);
  ASSERT_LT(scales_[5], view::THUMB_SCALE);
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, size_t>> forward;  // bring_forward calls, in turn
    std::vector<size_t> forgotten;
    std::vector<size_t> order;
  };
  const Case cases[] = {
      {"page order", {}, {}, {0, 1, 2, 3, 4, 5}},
      {"pages in view first", {{3, 5}}, {}, {3, 4, 0, 1, 2, 5}},
      {"a later scroll wins", {{3, 5}, {1, 2}}, {}, {1, 3, 4, 0, 2, 5}},
      {"a range past the end", {{4, 99}}, {}, {4, 5, 0, 1, 2, 3}},
      {"an empty range changes nothing", {{2, 2}}, {}, {0, 1, 2, 3, 4, 5}},
      {"pages drawn elsewhere are left out", {{3, 5}}, {4, 0}, {3, 1, 2, 5}},
  };
  RenderDocument reference(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ThumbnailQueue queue(6);
    for (const auto& [first, end] : c.forward) queue.bring_forward(first, end);
    for (size_t page : c.forgotten) queue.forget(page);
    const auto finished = draw_here(queue, path_, scales_);
    EXPECT_EQ(pages_of(finished), c.order);
    for (const auto& f : finished) {
      ASSERT_TRUE(f.image) << "page " << f.page << ": " << f.error;
      EXPECT_EQ(*f.image, reference.render(static_cast<int>(f.page), scales_[f.page]))
          << "page " << f.page;
    }
    // Once every page is drawn, none is to come.
    EXPECT_TRUE(queue.wait_finished().empty());
  }
}

TEST_F(ThumbnailDrawingTest, AFileThatCannotBeReadFinishesEveryPageWithTheError) {
  ThumbnailQueue queue(3);
  const auto finished = draw_here(queue, dir_ / "missing.pdf", scales_);
  EXPECT_EQ(pages_of(finished), (std::vector<size_t>{0, 1, 2}));
  for (const auto& f : finished) {
    EXPECT_FALSE(f.image);
    EXPECT_FALSE(f.error.empty());
  }
}

// A replaced document drops its queue: its drawer stops after the page it is drawing, and the
// image of that page is not kept.
TEST_F(ThumbnailDrawingTest, ADroppedQueueKeepsNothingMoreAndItsDrawerEnds) {
  ThumbnailQueue queue(6);
  const auto page = queue.next();
  ASSERT_EQ(page, 0u);
  queue.drop();
  EXPECT_FALSE(queue.finish({*page, RasterImage(1, 1, RasterImage::Format::rgb), {}}));
  EXPECT_EQ(queue.next(), std::nullopt);
  EXPECT_TRUE(queue.wait_finished().empty());

  // A drawer waiting on a held queue ends when the queue is dropped, having drawn nothing.
  ThumbnailQueue held(6);
  held.pause();
  std::thread drawer([&] { draw_thumbnails(held, path_, scales_); });
  held.drop();
  drawer.join();
  EXPECT_TRUE(held.take_finished().empty());
}

TEST_F(ThumbnailDrawingTest, APausedQueueIsDrawnOnceResumed) {
  ThumbnailQueue queue(6);
  queue.pause();
  std::thread drawer([&] { draw_thumbnails(queue, path_, scales_); });
  // Whatever is taken meanwhile must not have been drawn while held.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(queue.take_finished().empty());
  queue.resume();
  std::vector<size_t> pages;
  for (auto batch = queue.wait_finished(); !batch.empty(); batch = queue.wait_finished()) {
    for (const auto& f : batch) {
      EXPECT_TRUE(f.image) << f.error;
      pages.push_back(f.page);
    }
  }
  drawer.join();
  EXPECT_EQ(pages, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
}

// Taken four at a time: every batch holds four images but the last, which holds what was left.
TEST_F(ThumbnailDrawingTest, SeveralDrawersShareOneQueueAndDrawEveryPageOnce) {
  ThumbnailQueue queue(6);
  std::vector<std::thread> drawers;
  for (int i = 0; i < 3; ++i) drawers.emplace_back([&] { draw_thumbnails(queue, path_, scales_); });
  std::multiset<size_t> pages;
  std::vector<size_t> batch_sizes;
  for (auto batch = queue.wait_finished(4); !batch.empty(); batch = queue.wait_finished(4)) {
    batch_sizes.push_back(batch.size());
    for (const auto& f : batch) {
      EXPECT_TRUE(f.image) << f.error;
      pages.insert(f.page);
    }
  }
  for (auto& drawer : drawers) drawer.join();
  EXPECT_EQ(pages, (std::multiset<size_t>{0, 1, 2, 3, 4, 5}));
  ASSERT_FALSE(batch_sizes.empty());
  batch_sizes.pop_back();
  for (size_t size : batch_sizes) EXPECT_GE(size, 4u);
}

}  // namespace
}  // namespace paperwren
