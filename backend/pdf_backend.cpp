#include "backend/pdf_backend.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <stdexcept>

#include "backend/page_tree_count.hpp"
#include "backend/pdf_file_writer.hpp"
#include "platform/files.hpp"
#include "platform/renderer.hpp"

namespace paperwren {

namespace {

// The /MediaBox of a page, looked up through the page tree when the page has none.
std::optional<MediaBoxSize> stored_media_box(QPDFPageObjectHelper& page) {
  QPDFObjectHandle box = page.getAttribute("/MediaBox", false);
  if (!box.isRectangle()) return std::nullopt;
  // As stored: a box with reversed corners gives negative sides.
  auto at = [&](int i) { return box.getArrayItem(i).getNumericValue(); };
  return MediaBoxSize{at(2) - at(0), at(3) - at(1)};
}

MediaBoxSize media_box_size(QPDFPageObjectHelper& page) {
  const auto size = stored_media_box(page);
  if (!size) throw std::runtime_error("The page has no valid media box.");
  return *size;
}

std::vector<QPDFPageObjectHelper> pages_of(QPDF& pdf) {
  return QPDFPageDocumentHelper(pdf).getAllPages();
}

}  // namespace

std::unique_ptr<QPDF> load_pdf(const std::string& path) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processFile(path.c_str());
  return pdf;
}

const std::string& PDFBackend::require_path() const {
  if (!path_) throw std::logic_error("No document is open.");
  return *path_;
}

std::unique_ptr<QPDF> PDFBackend::load() const { return load_pdf(require_path()); }

int PDFBackend::open(const std::string& path) {
  path_ = path;
  const int count = RenderDocument(path).page_count();
  load_pdf(path);
  return count;
}

int PDFBackend::page_count() const {
  auto pdf = load();
  return static_cast<int>(pages_of(*pdf).size());
}

MediaBoxSize PDFBackend::page_size(int index) const {
  auto pdf = load();
  auto pages = pages_of(*pdf);
  if (index < 0 || static_cast<size_t>(index) >= pages.size()) {
    throw std::out_of_range("Page index " + std::to_string(index) + " is outside the document.");
  }
  return media_box_size(pages[index]);
}

std::vector<MediaBoxSize> PDFBackend::page_sizes() const {
  auto pdf = load();
  std::vector<MediaBoxSize> sizes;
  for (auto& page : pages_of(*pdf)) sizes.push_back(media_box_size(page));
  return sizes;
}

PDFBackend::PageBoxes PDFBackend::page_media_boxes(size_t limit) const {
  auto pdf = load();
  PageBoxes result;
  result.page_count = count_pages(*pdf, limit);
  if (result.page_count > limit) return result;
  for (auto& page : pages_of(*pdf)) result.boxes.push_back(stored_media_box(page));
  result.page_count = result.boxes.size();
  return result;
}

PageDisplay PDFBackend::page_display(int index) const {
  auto t = RenderDocument(require_path()).page_transform(index);
  return {t.size.width, t.size.height, t.user_to_display.inverse()};
}

RasterImage PDFBackend::render(int index, double scale) const {
  return RenderDocument(require_path()).render(index, scale);
}

void PDFBackend::_atomic_writer(QPDF& writer) {
  replace_with_pdf(writer, require_path(), "paperwren_");
}

void PDFBackend::save_as(const std::string& target) {
  copy_file_with_metadata(require_path(), target);
  path_ = target;
}

}  // namespace paperwren
