#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/model/view_math.hpp"
#include "platform/renderer/renderer.hpp"
#include "platform/tk/canvas.hpp"
#include "platform/tk/photo.hpp"

namespace paperwren {

// Fills the "Pages" strip. A rebuild works out every page's place and the scroll region at once;
// the page images are drawn on a worker thread with its own reading of the file (the renderer
// serves one thread per document), those in view first, and only finished images reach the
// strip, a few at a time on a short timer. So a long document never holds up the window, its
// first page or a click made while the strip is still being filled. The toolkit is called on the
// window's thread only.
class ThumbnailStrip {
 public:
  // A page that cannot be drawn shows a grey placeholder; `report` hears of the first such page
  // of each rebuild only, so a damaged document gives one message, not one per page.
  explicit ThumbnailStrip(tk::Canvas canvas,
                          std::function<void(const std::string&)> report = nullptr);
  ~ThumbnailStrip();
  ThumbnailStrip(const ThumbnailStrip&) = delete;
  ThumbnailStrip& operator=(const ThumbnailStrip&) = delete;

  // Replaces the strip's content with the pages of `file`, whose page sizes `document` (the
  // window's reading of it) gives; `thumbs` receives one photo per page. Work still under way
  // for the previous content is dropped.
  void rebuild(const RenderDocument& document, const std::string& file,
               std::vector<std::unique_ptr<tk::Photo>>& thumbs);
  // Draws page `page` again into its thumbnail from `image`, the page as rendered at any scale;
  // false (nothing drawn) when the page's shape no longer matches its place in the strip. An
  // image of the page that the worker made before is dropped.
  bool redraw(size_t page, const RasterImage& image);
  // Thumbnails not yet in the strip.
  size_t pending() const { return undelivered_; }
  // Holds the drawing (the worker's and the strip's) until resume, for long work that updates
  // the display itself.
  void suspend();
  void resume();

 private:
  struct Job;
  // Moves the waiting pages in view (and just above it) to the front of the worker's queue.
  void bring_forward_visible();
  // Makes the page's photo (blank, of its final size) and canvas items, once.
  void place(size_t page);
  // Starts the worker on the queue of the current job.
  void start();
  // Takes the images the worker finished into the strip, within a short time on each run.
  void deliver();
  void schedule_delivery();
  // Drops the current job; its worker stops after the page it is drawing.
  void drop_job();
  // Drops the job and the strip's layout.
  void stop();
  // Joins the workers of dropped jobs that have ended (all of them with `wait`).
  void reap(bool wait);

  tk::Canvas canvas_;
  // The strip's pixel sizes grow with the screen's density, as its fonts do.
  double density_ = 1.0;
  int px(int pixels) const { return static_cast<int>(pixels * density_ + 0.5); }
  std::vector<double> scales_;
  std::vector<tk::Photo*> targets_;  // none until the page is placed
  std::vector<bool> settled_;        // the page's image is in the strip, or it was redrawn
  std::vector<std::unique_ptr<tk::Photo>>* thumbs_ = nullptr;
  std::vector<int> tops_;
  std::vector<view::PageSize> sizes_;
  size_t undelivered_ = 0;
  std::shared_ptr<Job> job_;
  std::thread worker_;
  // Workers of dropped jobs, joined once they have ended.
  std::vector<std::pair<std::shared_ptr<Job>, std::thread>> retired_;
  tk::Timer timer_;
  std::function<void(const std::string&)> report_;
  bool reported_ = false;
  bool suspended_ = false;
  tk::Command on_scroll_;
};

}  // namespace paperwren
