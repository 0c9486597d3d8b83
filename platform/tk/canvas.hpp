#pragma once

#include <string>
#include <vector>

#include "platform/tk/widget.hpp"

namespace paperwren::tk {

// A handle on one Tk canvas with its item commands typed: coordinates are numbers and every
// command reaches the interpreter as separate words, so no caller writes canvas command text.
class Canvas : public Widget {
 public:
  Canvas() = default;
  // `widget` must be a canvas.
  Canvas(const Widget& widget) : Widget(widget) {}  // NOLINT(google-explicit-constructor)

  // Each returns the new item's id.
  std::string create_rectangle(double x1, double y1, double x2, double y2,
                               const Options& options = {}) const;
  // `xy` holds x1 y1 x2 y2 ...
  std::string create_line(const std::vector<double>& xy, const Options& options = {}) const;
  std::string create_image(double x, double y, const Options& options = {}) const;
  std::string create_text(double x, double y, const Options& options = {}) const;
  // A window item: the widget named by the "-window" option, shown at (x, y) of the canvas.
  std::string create_window(double x, double y, const Options& options = {}) const;

  // Removes the items with this id or tag ("all" for every item).
  void delete_items(const std::string& tag_or_id) const;
  std::vector<double> coords(const std::string& item) const;
  void itemconfigure(const std::string& item, const Options& options) const;
  std::string itemcget(const std::string& item, const std::string& option) const;
  std::string type(const std::string& item) const;
  std::vector<std::string> find_overlapping(double x1, double y1, double x2, double y2) const;
  std::vector<std::string> gettags(const std::string& item) const;
  // x1 y1 x2 y2 of the whole pixels that the items with this id or tag cover; empty when none.
  std::vector<int> bbox(const std::string& tag_or_id) const;

  // The part of the canvas the view can scroll over; Tk keeps it in whole pixels.
  void set_scroll_region(int x1, int y1, int x2, int y2) const;
  // Scrolls the view down by `units` of the canvas's -yscrollincrement (up when negative).
  void yview_scroll(int units) const;

  // The canvas coordinate shown at window coordinate `x` (`y`).
  double canvasx(double x) const;
  double canvasy(double y) const;
};

}  // namespace paperwren::tk
