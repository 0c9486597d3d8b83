#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/view_math.hpp"
#include "platform/renderer/renderer.hpp"
#include "platform/tk/canvas.hpp"
#include "platform/tk/photo.hpp"

namespace paperwren {

// Fills the "Pages" strip. A rebuild works out every page's place and the scroll region at once;
// each page's image and number are made and drawn one by one on idle callbacks, those in view
// first, so a long document never holds up the window or its first page. The document is opened
// once per rebuild.
class ThumbnailStrip {
 public:
  // A page that cannot be drawn shows a grey placeholder; `report` hears of the first such page
  // of each rebuild only, so a damaged document gives one message, not one per page.
  explicit ThumbnailStrip(tk::Canvas canvas,
                          std::function<void(const std::string&)> report = nullptr);
  ~ThumbnailStrip();
  ThumbnailStrip(const ThumbnailStrip&) = delete;
  ThumbnailStrip& operator=(const ThumbnailStrip&) = delete;

  // Replaces the strip's content with the pages of `document`, kept until the next rebuild;
  // `thumbs` receives one photo per page.
  void rebuild(std::shared_ptr<const RenderDocument> document,
               std::vector<std::unique_ptr<tk::Photo>>& thumbs);
  // Draws page `page` again into its thumbnail from `image`, the page as rendered at any scale;
  // false (nothing drawn) when the page's shape no longer matches its place in the strip.
  bool redraw(size_t page, const RasterImage& image);
  // Thumbnails still waiting to be drawn.
  size_t pending() const { return queue_.size() - next_; }
  // Stops drawing the waiting thumbnails on idle callbacks until resume (for long work that
  // updates the display itself).
  void suspend();
  void resume();

 private:
  // Moves the waiting pages in view (and just above it) to the front of the queue.
  void bring_forward_visible();
  // Makes the page's photo (blank, of its final size) and canvas items, once.
  void place(size_t page);
  void draw(size_t page);
  void draw_next();
  void stop();

  tk::Canvas canvas_;
  std::shared_ptr<const RenderDocument> document_;
  std::vector<double> scales_;
  std::vector<tk::Photo*> targets_;  // none until the page is placed
  std::vector<std::unique_ptr<tk::Photo>>* thumbs_ = nullptr;
  std::vector<int> tops_;
  std::vector<view::PageSize> sizes_;
  std::vector<size_t> queue_;
  size_t next_ = 0;
  tk::Timer idle_;
  std::function<void(const std::string&)> report_;
  bool reported_ = false;
  bool suspended_ = false;
  tk::Command on_scroll_;
};

}  // namespace paperwren
