#include "bench/thumbnails.hpp"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "app/model/thumbnail_drawing.hpp"
#include "app/model/view_math.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren::bench {

int default_thumbnail_threads(int pages) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // A few pages do not pay for opening the document once more per worker. Each worker holds a
  // document of its own with its own fonts and glyph cache (about 4 MiB more on text pages),
  // so the count stays low enough to keep memory near a single-threaded renderer's.
  return std::clamp(std::min(cores, pages / 8), 1, MAX_THUMBNAIL_WORKERS);
}

int render_thumbnails(const std::string& path, int threads, const ThumbnailSink& sink) {
  // The page sizes come from one reading of the file, as the window's do.
  RenderDocument first(path);
  std::vector<view::PageSize> sizes;
  for (const auto& size : first.page_sizes()) sizes.push_back({size.width, size.height});
  const int pages = static_cast<int>(sizes.size());
  const std::vector<double> scales = view::thumbnail_scales(sizes);
  if (threads <= 0) threads = default_thumbnail_threads(pages);
  threads = std::clamp(threads, 1, std::max(1, pages));

  ThumbnailQueue queue(sizes.size());
  std::vector<std::jthread> workers;
  // On every way out the workers stop after the page they are drawing and are joined.
  struct Stop {
    ThumbnailQueue& queue;
    std::vector<std::jthread>& workers;
    ~Stop() {
      queue.drop();
      workers.clear();
    }
  } stop{queue, workers};
  workers.reserve(static_cast<size_t>(threads));
  // The reading made for the sizes serves the first worker, which uses it alone from now on.
  workers.emplace_back([&queue, &scales, document = std::move(first)]() mutable {
    draw_thumbnails(queue, document, scales);
  });
  for (int t = 1; t < threads; ++t) {
    workers.emplace_back([&] { draw_thumbnails(queue, path, scales); });
  }
  // The window takes finished images a few at a time on a timer, not at every page: waking for
  // each one costs the workers a switch of threads per page, as much as drawing a small page.
  constexpr size_t TAKEN_TOGETHER = 8;
  for (auto batch = queue.wait_finished(TAKEN_TOGETHER); !batch.empty();
       batch = queue.wait_finished(TAKEN_TOGETHER)) {
    for (auto& finished : batch) {
      if (!finished.image) throw RenderError(finished.error);
      sink(static_cast<int>(finished.page), std::move(*finished.image));
    }
  }
  return pages;
}

}  // namespace paperwren::bench
