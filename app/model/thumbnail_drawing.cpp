/*
 * Shares thumbnail work between threads through one ThumbnailQueue guarded by a single mutex.
 * Drawers loop on next and finish. The showing thread reorders, pauses or drops waiting pages and
 * collects images with take_finished or wait_finished. wake_drawers_ serves pause, resume and
 * drop; wake_taker_ fires whenever the taker's condition may have become true. draw_pages turns
 * each failure, including an unopenable file, into a FinishedThumbnail carrying the error text.
 */
#include "app/model/thumbnail_drawing.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace paperwren {

ThumbnailQueue::ThumbnailQueue(size_t pages) {
  for (size_t page = 0; page < pages; ++page) waiting_.push_back(page);
}

void ThumbnailQueue::bring_forward(size_t first, size_t end) {
  std::lock_guard lock(mutex_);
  // stable_partition keeps the order on both sides: pages 0 to 9 waiting, with first 4 and end 6,
  // become 4 5 0 1 2 3 6 7 8 9.
  std::stable_partition(waiting_.begin(), waiting_.end(),
                        [&](size_t page) { return page >= first && page < end; });
}

void ThumbnailQueue::forget(size_t page) {
  {
    std::lock_guard lock(mutex_);
    std::erase(waiting_, page);
  }
  // It may have been the last page a taker was waiting for.
  wake_taker_.notify_all();
}

void ThumbnailQueue::drop() {
  {
    std::lock_guard lock(mutex_);
    dropped_ = true;
  }
  wake_drawers_.notify_all();
  wake_taker_.notify_all();
}

void ThumbnailQueue::pause() {
  std::lock_guard lock(mutex_);
  paused_ = true;
}

void ThumbnailQueue::resume() {
  {
    std::lock_guard lock(mutex_);
    paused_ = false;
  }
  wake_drawers_.notify_all();
}

std::vector<FinishedThumbnail> ThumbnailQueue::take_finished() {
  std::lock_guard lock(mutex_);
  return std::exchange(finished_, {});
}

bool ThumbnailQueue::takeable() const {
  // The taker may go on once enough images are in, once the run is dropped, or once nothing waits
  // and nothing is being drawn, since then no image can arrive.
  return finished_.size() >= wanted_ || dropped_ || (waiting_.empty() && drawing_ == 0);
}

std::vector<FinishedThumbnail> ThumbnailQueue::wait_finished(size_t at_least) {
  std::unique_lock lock(mutex_);
  // A request of 0 counts as 1, and wanted_ returns to 1 after the wait.
  wanted_ = std::max<size_t>(at_least, 1);
  wake_taker_.wait(lock, [&] { return takeable(); });
  wanted_ = 1;
  return std::exchange(finished_, {});
}

std::optional<size_t> ThumbnailQueue::next() {
  std::unique_lock lock(mutex_);
  wake_drawers_.wait(lock, [&] { return dropped_ || waiting_.empty() || !paused_; });
  if (dropped_ || waiting_.empty()) return std::nullopt;
  const size_t page = waiting_.front();
  waiting_.pop_front();
  // drawing_ counts pages taken but not yet finished, so the taker does not see an empty queue as
  // the end while a page is still being drawn.
  ++drawing_;
  return page;
}

bool ThumbnailQueue::finish(FinishedThumbnail finished) {
  bool kept = false;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    --drawing_;
    if (!dropped_) {
      finished_.push_back(std::move(finished));
      kept = true;
    }
    wake = takeable();
  }
  if (wake) wake_taker_.notify_all();
  return kept;
}

namespace {

void draw_pages(ThumbnailQueue& queue, RenderDocument* document, const std::string& open_error,
                const std::vector<double>& scales) {
  while (const auto page = queue.next()) {
    FinishedThumbnail finished{*page, std::nullopt, open_error};
    if (document) {
      try {
        if (*page >= scales.size()) throw RenderError("no thumbnail scale for this page");
        finished.image = document->render(static_cast<int>(*page), scales[*page]);
      } catch (const std::exception& error) {
        finished.error = error.what();
      }
    }
    // This drawer stops once the run has been dropped.
    if (!queue.finish(std::move(finished))) return;
  }
}

}  // namespace

void draw_thumbnails(ThumbnailQueue& queue, const std::string& file,
                     const std::vector<double>& scales) {
  std::optional<RenderDocument> document;
  std::string open_error;
  try {
    document.emplace(file);
  } catch (const std::exception& error) {
    open_error = error.what();
  }
  draw_pages(queue, document ? &*document : nullptr, open_error, scales);
}

void draw_thumbnails(ThumbnailQueue& queue, RenderDocument& document,
                     const std::vector<double>& scales) {
  draw_pages(queue, &document, {}, scales);
}

}  // namespace paperwren
