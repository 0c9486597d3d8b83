#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/geometry.hpp"
#include "platform/raster_image.hpp"

// The renderer: every call into MuPDF stays inside platform/renderer/, and this header is its
// contract with the rest of the program.
//
// Error model: every failure reaches the caller as RenderError (RenderTimeout when the time limit
// stopped the work), carrying one sentence a user can read; the library's own text goes to
// standard error only. Every handle of the library is released on every path, a failed call's
// included.

namespace paperwren {

// An error reported by the rendering library, with its own message.
class RenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A render or text extraction stopped by the time limit.
class RenderTimeout : public RenderError {
 public:
  using RenderError::RenderError;
};

// A page's size as shown: its visible box (crop box within the media box) with /Rotate applied.
struct DisplaySize {
  double width = 0;
  double height = 0;
};

// The page dictionary behind a page index: its object number and generation (zeros for a page
// that the renderer cannot find).
struct PageObjectId {
  int number = 0;
  int generation = 0;
  friend bool operator==(const PageObjectId&, const PageObjectId&) = default;
};

// How a page is shown: its display size, and the map from PDF user space to display points
// (origin at the top-left corner of the shown page, y downward).
struct PageTransform {
  DisplaySize size;
  Matrix user_to_display;
};

// One character of a page's text; the box is in display points from the page's top-left corner.
struct TextChar {
  char32_t code = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Renders never allocate more than this many pixels, whatever a caller asks for.
inline constexpr double MAX_RENDER_PIXELS = 256.0 * 1024 * 1024;
// Renders and text extraction refuse a page whose content streams decode to more bytes than this.
inline constexpr std::uint64_t MAX_PAGE_CONTENT_BYTES = 256ull * 1024 * 1024;
// ... or whose images hold more pixels than this, all together.
inline constexpr double MAX_PAGE_IMAGE_PIXELS = 512.0 * 1024 * 1024;
// Renders and text extraction that take longer than this stop with an error.
inline constexpr std::chrono::milliseconds MAX_RENDER_TIME{20000};

// The pixels that `points` cover at `scale`: the product rounded up, except that a product within
// floating-point noise of a whole number is that number (792 x 300/72 gives 3300, not 3301).
double rendered_extent(double points, double scale);

// An open document of the rendering library. One object may be used by one thread at a time;
// separate objects may be used on separate threads.
class RenderDocument {
 public:
  explicit RenderDocument(const std::string& path);
  ~RenderDocument();
  RenderDocument(RenderDocument&&) noexcept;
  RenderDocument& operator=(RenderDocument&&) noexcept;
  RenderDocument(const RenderDocument&) = delete;
  RenderDocument& operator=(const RenderDocument&) = delete;

  int page_count() const;
  DisplaySize page_size(int index) const;
  // Every page's display size, as page_size gives it, read in one pass where the tree allows.
  std::vector<DisplaySize> page_sizes() const;
  // The size of the renderer's cross-reference table: one more than the highest object number it
  // keeps, which after a repair is the highest number that the file names.
  int object_count() const;
  // Writes the document as the renderer reads it, after the repairs it makes while reading a
  // damaged file, to a new file at `target`.
  void save_repaired(const std::string& target) const;
  // The page objects in the renderer's page order: what page i is to the renderer. Takes memory
  // and time for page_count() pages, which a damaged tree may state as billions.
  std::vector<PageObjectId> page_objects() const;
  PageTransform page_transform(int index) const;
  // ceil(width x scale) by ceil(height x scale) RGB pixels on white, with annotation appearances.
  RasterImage render(int index, double scale) const;
  // The same, stopped with RenderTimeout once `limit` has passed (the process's limit applies as
  // well: the shorter one stops it).
  RasterImage render(int index, double scale, std::chrono::milliseconds limit) const;
  std::vector<TextChar> page_text(int index) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The time limit of every render and text extraction in the process, MAX_RENDER_TIME unless
// changed (the fuzz targets and tests shorten it).
std::chrono::milliseconds render_time_limit();
void set_render_time_limit(std::chrono::milliseconds limit);

// Decodes a PNG or JPEG file into RGBA (straight alpha). Refuses images above `max_pixels`.
RasterImage decode_image_file(const std::string& path, double max_pixels = 64.0 * 1024 * 1024);

}  // namespace paperwren
