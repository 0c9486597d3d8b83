#pragma once

#include <string>
#include <vector>

namespace paperwren::view {

inline constexpr double MIN_ZOOM = 0.25;
inline constexpr double MAX_ZOOM = 4.0;
inline constexpr double ZOOM_STEP = 1.2;
inline constexpr int FIT_ALLOWANCE = 70;
inline constexpr int FIT_MIN_AVAILABLE = 200;
inline constexpr double THUMB_SCALE = 0.18;
inline constexpr int WHEEL_UNIT = 120;
inline constexpr int PAGE_MARGIN = 30;

// The page image never holds more pixels than this, whatever the zoom: at 4 bytes a pixel in the
// photo (and again in the display server) this keeps one page well under a gigabyte.
inline constexpr double PAGE_PIXEL_BUDGET = 60'000'000;
// One thumbnail at most, and all thumbnails of a document together at most.
inline constexpr double THUMB_PIXEL_BUDGET = 160'000;
inline constexpr double STRIP_PIXEL_BUDGET = 80'000'000;

double clamp_zoom(double z);
// zoom x 100 rounded half to even, then "%".
std::string zoom_label(double zoom);

// Pixels of a page `w` x `h` points rendered at `scale`: ceil of each side.
int scaled_pixels(double points, double scale);

// The largest scale not above `wanted` at which the page image stays within `budget` pixels.
double bounded_scale(double width, double height, double wanted, double budget);

double fit_width_zoom(double page_width, int canvas_width);
double fit_page_zoom(double page_width, double page_height, int canvas_width, int canvas_height);

// Scroll units for a wheel event: Button-4 is up, Button-5 down, else from the delta.
int wheel_units(int button, int delta);

// Thumbnail scales for pages of the given display sizes: 0.18 times `density` (the window's pixel
// factor, 2 on a 192-dpi screen), lowered where one thumbnail or the whole strip would exceed its
// budget (a thumbnail's budget grows with the density's square, as its area does).
struct PageSize {
  double width = 0, height = 0;
};
std::vector<double> thumbnail_scales(const std::vector<PageSize>& pages, double density = 1.0);

}  // namespace paperwren::view
