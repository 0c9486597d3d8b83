#include "security/input_checks.hpp"

#include <cmath>
#include <string_view>

#include "backend/pdf_backend.hpp"
#include "platform/files.hpp"

namespace paperwren {

namespace {

constexpr uintmax_t MIN_FILE_BYTES = 4;
constexpr size_t HEADER_WINDOW = 1024;
constexpr std::string_view HEADER_MARK = "%PDF-";

}  // namespace

bool validate_pdf_candidate(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw AppSecurityError("The selected file does not exist.");
  const uintmax_t size = fs::file_size(path);
  if (size <= MIN_FILE_BYTES) throw AppSecurityError("The file is empty or invalid.");
  if (size > MAX_FILE_BYTES) {
    throw AppSecurityError("This PDF exceeds Paperwren's 500 MB safety limit.");
  }
  if (read_file_prefix(path, HEADER_WINDOW).find(HEADER_MARK) == std::string::npos) {
    throw AppSecurityError("The selected file does not contain a valid PDF header.");
  }
  return true;
}

// The engine compares its libraries' page lists for every document the limits accept.
static_assert(static_cast<size_t>(MAX_PAGES) <= PAGE_LIST_CHECK_LIMIT);

bool validate_document_limits(const PDFBackend& backend) {
  // One parse gives the count and every size: each parse of a big document costs as much as
  // all the checks together, and a per-page parse would make the check quadratic. Past the limit
  // only the count is taken, since the page list of a million pages takes gigabytes to build.
  const auto [n, boxes] = backend.page_media_boxes(static_cast<size_t>(MAX_PAGES));
  if (n < 1) throw AppSecurityError("The PDF has no pages.");
  if (n > static_cast<size_t>(MAX_PAGES)) {
    throw AppSecurityError("The PDF has " + std::to_string(n) + " pages; the safety limit is " +
                           std::to_string(MAX_PAGES) + ".");
  }
  for (size_t i = 0; i < n; ++i) {
    // A box stored with its corners swapped is the same rectangle as the normalised one.
    const double width = boxes[i] ? std::abs(boxes[i]->width) : 0;
    const double height = boxes[i] ? std::abs(boxes[i]->height) : 0;
    const bool safe =
        width > 0 && height > 0 && width <= MAX_PAGE_POINTS && height <= MAX_PAGE_POINTS;
    if (!safe) {
      throw AppSecurityError("Page " + std::to_string(i + 1) +
                             " has unsafe or invalid dimensions.");
    }
  }
  return true;
}

}  // namespace paperwren
