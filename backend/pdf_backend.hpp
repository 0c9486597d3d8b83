#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.hpp"
#include "platform/raster_image.hpp"

class QPDF;

namespace paperwren {

// (x2 - x1, y2 - y1) of a page's /MediaBox as stored: corners not reordered, rotation and crop
// box not applied.
struct MediaBoxSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const MediaBoxSize&, const MediaBoxSize&) = default;
};

// A page as the window shows it: the size of its visible box with /Rotate applied, and the map
// from display points (top-left origin, y downward) to PDF user space.
struct PageDisplay {
  double width = 0;
  double height = 0;
  Matrix display_to_user;
};

// The document engine. It holds only the path of the file it works on: every query reads the
// file again and every edit rewrites it whole, so another component may replace the file
// between two calls.
class PDFBackend {
 public:
  PDFBackend() = default;

  // Stores `path` first (also when a later step fails), checks that both libraries can read the
  // file, and returns the page count as the renderer sees it.
  int open(const std::string& path);
  int page_count() const;
  MediaBoxSize page_size(int index) const;
  // Every page's MediaBoxSize from one parse of the file.
  std::vector<MediaBoxSize> page_sizes() const;
  PageDisplay page_display(int index) const;
  RasterImage render(int index, double scale = 1.15) const;
  // Writes `writer` to a new temporary file and renames it over `path`.
  void _atomic_writer(QPDF& writer);
  void save_as(const std::string& target);

  const std::optional<std::string>& path() const { return path_; }

  // Parses the file at `path` (for the engine's own operations and its tests).
  std::unique_ptr<QPDF> load() const;

 private:
  const std::string& require_path() const;

  std::optional<std::string> path_;
};

// Parses a PDF file with the object library, warnings kept quiet.
std::unique_ptr<QPDF> load_pdf(const std::string& path);

}  // namespace paperwren
