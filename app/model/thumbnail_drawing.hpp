#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/raster_image.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren {

// One page's thumbnail as a drawer finished it: the image, or why there is none.
struct FinishedThumbnail {
  size_t page = 0;
  std::optional<RasterImage> image;
  std::string error;
};

// The pages of one document still to be drawn as thumbnails and the images drawn so far, shared
// by the threads that draw them (draw_thumbnails) and the one that shows them. Pages are drawn
// from the front; whoever shows them may move pages forward, take pages out, hold the drawing
// or drop the whole run (when the document is replaced). Every member is safe to call from any
// thread.
class ThumbnailQueue {
 public:
  // Pages 0 to `pages` - 1, in page order.
  explicit ThumbnailQueue(size_t pages);
  ThumbnailQueue(const ThumbnailQueue&) = delete;
  ThumbnailQueue& operator=(const ThumbnailQueue&) = delete;

  // Moves the waiting pages from `first` up to (not including) `end` to the front, in page
  // order; the others keep their order behind them.
  void bring_forward(size_t first, size_t end);
  // Takes a waiting page out: it is not drawn (it was drawn some other way).
  void forget(size_t page);
  // Drawers finish the page they are drawing, keep no image after it and take no more pages.
  void drop();
  // While paused, drawers take no new page; the one being drawn still finishes.
  void pause();
  void resume();

  // The images finished since the last call, in the order they were finished.
  std::vector<FinishedThumbnail> take_finished();
  // As take_finished, after waiting until `at_least` images are finished or no more can come
  // (no page waits and none is being drawn, or the run was dropped). Empty: none will come.
  // Waits for ever while paused with nothing being drawn. Taking several at a time spares the
  // drawers a wake-up of the taker for every page.
  std::vector<FinishedThumbnail> wait_finished(size_t at_least = 1);

  // For drawers: the next page to draw, waiting while paused; none once the queue is empty or
  // dropped. Each page taken must be handed back through finish.
  std::optional<size_t> next();
  // For drawers: the page's outcome; false (and not kept) when the run was dropped meanwhile.
  bool finish(FinishedThumbnail finished);

 private:
  std::mutex mutex_;
  std::condition_variable wake_drawers_;
  std::condition_variable wake_taker_;
  std::deque<size_t> waiting_;
  std::vector<FinishedThumbnail> finished_;
  size_t drawing_ = 0;
  // How many finished images the waiting taker asks for.
  size_t wanted_ = 1;
  bool dropped_ = false;
  bool paused_ = false;

  // Whether a taker waiting for `wanted_` images can go on; `mutex_` held.
  bool takeable() const;
};

// Draws the queue's pages with a reading of `file` of its own (the renderer serves one thread
// per document) at `scales` (one per page, as view::thumbnail_scales gives them), until the
// queue is empty or dropped. Several drawers may share one queue. A file that cannot be opened,
// or a page that cannot be drawn, finishes its pages with the error and no image.
void draw_thumbnails(ThumbnailQueue& queue, const std::string& file,
                     const std::vector<double>& scales);
// The same with a reading of the file that only this thread uses from now on.
void draw_thumbnails(ThumbnailQueue& queue, RenderDocument& document,
                     const std::vector<double>& scales);

}  // namespace paperwren
