#pragma once

#include <algorithm>

#include "app/model/defaults.hpp"
#include "app/model/view_math.hpp"

namespace paperwren {

// What the page view shows: the page, the zoom asked for, and the scale and size it was last
// drawn at. Display-free, so the window's arithmetic can be read and tested on its own.
class PageViewState {
 public:
  static constexpr double DEFAULT_ZOOM = defaults::ZOOM;
  static constexpr int MARGIN = view::PAGE_MARGIN;

  int page() const { return page_; }
  double zoom() const { return zoom_; }
  // The scale the page image was drawn at: the zoom, or less where the image would be too big.
  double scale() const { return scale_; }
  int margin() const { return MARGIN; }
  // The drawn page's size in canvas pixels.
  int width() const { return width_; }
  int height() const { return height_; }

  void set_page(int index) { page_ = index; }
  void set_zoom(double zoom) { zoom_ = zoom; }
  // Keeps the page within a document of `count` pages (the first page when it has none).
  void clamp_to(int count) { page_ = std::clamp(page_, 0, std::max(count - 1, 0)); }
  // Records a drawing of the page at `scale`, `width` x `height` pixels.
  void shown(double scale, int width, int height) {
    scale_ = scale;
    width_ = width;
    height_ = height;
  }

 private:
  int page_ = 0;
  double zoom_ = DEFAULT_ZOOM;
  double scale_ = DEFAULT_ZOOM;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace paperwren
