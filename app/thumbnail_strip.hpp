#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/renderer.hpp"
#include "platform/tk/photo.hpp"
#include "platform/tk/widget.hpp"

namespace paperwren {

// Fills the "Pages" strip. A rebuild lays out every page at once (blank images of the final size,
// numbers, tags, scroll region), draws the thumbnails in view at once and the others one by one on
// idle callbacks, so a long document never holds up the window. The document is opened once per
// rebuild.
class ThumbnailStrip {
 public:
  // A page that cannot be drawn shows a grey placeholder; `report` hears of the first such page
  // of each rebuild only, so a damaged document gives one message, not one per page.
  explicit ThumbnailStrip(tk::Widget canvas,
                          std::function<void(const std::string&)> report = nullptr);
  ~ThumbnailStrip();
  ThumbnailStrip(const ThumbnailStrip&) = delete;
  ThumbnailStrip& operator=(const ThumbnailStrip&) = delete;

  // Replaces the strip's content with the pages of `file`; `thumbs` receives one photo per page.
  void rebuild(const std::string& file, std::vector<std::unique_ptr<tk::Photo>>& thumbs);
  // Thumbnails still waiting to be drawn.
  size_t pending() const { return queue_.size() - next_; }

 private:
  void draw(size_t page);
  void draw_next();
  void stop();

  tk::Widget canvas_;
  std::unique_ptr<RenderDocument> document_;
  std::vector<double> scales_;
  std::vector<tk::Photo*> targets_;
  std::vector<size_t> queue_;
  size_t next_ = 0;
  std::string idle_;
  std::function<void(const std::string&)> report_;
  bool reported_ = false;
};

}  // namespace paperwren
