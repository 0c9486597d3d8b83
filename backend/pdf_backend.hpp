#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/form_info.hpp"
#include "backend/page_marks.hpp"
#include "platform/color.hpp"
#include "platform/files.hpp"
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

// What Delete Page could not make sure of.
struct PageDeletion {
  // Content of another page could not be read, so what it names was kept; objects that only the
  // deleted page drew may be among them.
  bool objects_may_remain = false;
};

// A refusal or failure of the engine; the message is one sentence for the user and names no
// file. The libraries' own texts go to standard error only.
class DocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Documents up to this many pages are rewritten at open when they need it; longer ones are
// refused by the document limits before anything uses their pages.
inline constexpr size_t PAGE_LIST_CHECK_LIMIT = 5000;

// The document engine. It holds only the path of the file it works on: every query reads the
// file again and every edit rewrites it whole, so another component may replace the file
// between two calls.
class PDFBackend {
 public:
  PDFBackend() = default;

  // Stores `path` first (also when a later step fails), checks that both libraries can read the
  // file, and returns the page count as the renderer sees it. A file that the object library
  // reads only with repairs, that is encrypted without a user password, or that only the object
  // library reads is rewritten once in place: decrypted, with its page tree rebuilt.
  int open(const std::string& path);
  int page_count() const;
  MediaBoxSize page_size(int index) const;
  // Every page's MediaBoxSize from one parse of the file.
  std::vector<MediaBoxSize> page_sizes() const;
  // From a single read: every page's media box (no value for a page without a valid one), or,
  // when the page tree holds more than `limit` pages, only a count above the limit, since the
  // page list of a huge document costs gigabytes (see count_pages). The same read makes both
  // libraries mean the same page object by each page index: where their page lists differ, the
  // file is rewritten once with a page tree rebuilt in the object library's order, and a file on
  // which they still differ is refused with DocumentError.
  struct PageBoxes {
    size_t page_count = 0;
    std::vector<std::optional<MediaBoxSize>> boxes;  // empty above the limit
  };
  PageBoxes page_media_boxes(size_t limit) const;
  // The object library's reading that the last page_media_boxes made, which it leaves to the
  // caller to free: a long document's reading takes a third as long to free as to make, and the
  // caller may have a page to show first. Empty when there is none; one left untaken goes with
  // the engine's next open or with the engine.
  std::shared_ptr<void> take_spent_reading();
  PageDisplay page_display(int index) const;
  RasterImage render(int index, double scale = 1.15) const;
  // Writes `writer` to a new temporary file and renames it over `path`.
  void _atomic_writer(QPDF& writer);
  void save_as(const std::string& target);

  // Page marks. Positions are display points of the page (top-left of the page as shown, y
  // downward); marks are drawn upright as the page is shown and clipped to the visible page.
  // Each call is one rewrite of the file. `overlay` and `add_marks` return the drawing's content,
  // by which `replace_marks` finds it again.
  std::string overlay(int page_index, const DrawFn& draw_fn);
  std::string add_marks(int page_index, const PageMarks& marks);
  // Takes the drawing whose content is `previous` off the page (the one placed last, when the
  // page holds several alike), so nothing of it is left to read in the file, then places `marks`
  // as add_marks does, in the same rewrite. A page that no longer holds that drawing (a redaction
  // flattened it) only gets the marks.
  std::string replace_marks(int page_index, const std::string& previous, const PageMarks& marks);
  void add_text(int page, double x, double y, const std::string& text, double size = 12,
                const std::string& font = "Helvetica", const RgbColor& color = {});
  void add_check(int page_index, double x, double y_top);
  void add_image(int page_index, double x, double y_top, const RasterImage& image,
                 double width = 180);
  void add_rect(int page_index, double x1, double y1, double x2, double y2,
                RectKind kind = RectKind::highlight);
  void add_rect(int page_index, double x1, double y1, double x2, double y2,
                const std::string& kind);
  void add_stroke(int page_index, const std::vector<PagePoint>& points, double width = 2,
                  const RgbColor& color = {});

  // Page operations. `rotate` adds to the stored /Rotate without reducing it; `delete_page`
  // keeps everything else of the document; `insert_pdf` and `extract` build documents from
  // pages alone.
  void rotate(int page_index, int degrees = 90);
  PageDeletion delete_page(int page_index);
  void insert_pdf(int after_index, const std::string& source);
  void extract(int page_index, const std::string& target) const;

  // The form, read afresh on each call.
  std::vector<FormFieldInfo> form_fields() const;
  std::vector<FormWidgetInfo> form_widgets(std::optional<int> page_index = std::nullopt) const;
  // Paints the values over the named fields' widgets and removes those widgets; the other
  // fields stay in the form, and signatures and push buttons stay as they are drawn. A hybrid
  // form loses its XFA form, whose data no longer holds the values. Returns the names painted
  // nowhere, sorted.
  std::vector<std::string> fill_and_flatten_fields(
      const std::map<std::string, std::string>& values);
  // Sets the fields' values and asks viewers to rebuild appearances. Widgets on pages without a
  // usable form dictionary get one made from their fields; a check box without appearance
  // states gets them drawn; a hybrid form loses its XFA form, as in filling. Returns a
  // "Field not updated: " text for each name that no
  // annotation carries and for each signature or push button, which are never written.
  std::vector<std::string> update_fields(const std::map<std::string, std::string>& values);

  // Whether the document holds a signature field that is signed (/FT /Sig with a /V): any
  // rewrite of the file invalidates that signature.
  bool has_signed_signature() const;

  const std::optional<std::string>& path() const { return path_; }

  // Parses the file at `path` (for the engine's own operations and its tests).
  std::unique_ptr<QPDF> load() const;

 private:
  const std::string& require_path() const;

  std::optional<std::string> path_;
  // The object library's reading made by open(), kept for the limits check that follows it, so
  // that an open parses the file once. A copy of the engine starts without it.
  struct OpenedReading {
    OpenedReading();
    OpenedReading(const OpenedReading&);
    OpenedReading(OpenedReading&&) noexcept;
    OpenedReading& operator=(const OpenedReading&);
    OpenedReading& operator=(OpenedReading&&) noexcept;
    ~OpenedReading();
    std::unique_ptr<QPDF> pdf;
    std::optional<FileVersion> version;
    // The limits check's reading, waiting for take_spent_reading.
    std::shared_ptr<void> spent;
  };
  mutable OpenedReading opened_;
  // `opened_` when it was read from the file as it stands, else a new parse.
  std::unique_ptr<QPDF> load_opened() const;
};

// Parses a PDF file with the object library, warnings kept quiet. Throws DocumentError for a file
// it cannot read.
std::unique_ptr<QPDF> load_pdf(const std::string& path);

}  // namespace paperwren
