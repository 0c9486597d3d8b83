/*
 * Runs the security operations on the work copy of an opened input. These are raster redaction
 * followed by its text check, sanitizing with options from one tail byte, and encryption to a copy
 * that is then read back with qpdf using the user password.
 */
#include "security/secure_pdf.hpp"

#include <cmath>
#include <qpdf/QPDF.hh>
#include <string>
#include <vector>

#include "backend/pdf_backend.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/targets.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren::fuzz {

int fuzz_secure_redaction(const uint8_t* data, size_t size) {
  return guarded([&] {
    OpenedInput input(write_input(data, size));
    const std::string& path = input.work();
    TailBytes tail(data, size);
    const int page = static_cast<int>(tail.pick(input.backend().page_count() + 1));
    std::vector<PageRect> rects(tail.pick(4));
    // The redaction's own resolution would render tens of megapixels a run: the fuzzer keeps to
    // its pixel budget, and the program's own size limit still applies above it.
    int dpi = DEFAULT_REDACTION_DPI;
    // If the page size cannot be read, for example for the page one past the last, dpi stays at
    // the default and the rectangles keep their default values.
    guarded([&] {
      const DisplaySize shown = RenderDocument(path).page_size(page);
      const double scale = capped_scale(shown.width, shown.height, dpi / 72.0);
      // Example: a scale capped to 1.47 gives floor(105.84) = 105 dpi; the max keeps a tiny scale
      // from giving 0.
      dpi = std::max(1, static_cast<int>(std::floor(scale * 72)));
      for (auto& r : rects) {
        r = {tail.coordinate(shown.width), tail.coordinate(shown.height),
             tail.coordinate(shown.width), tail.coordinate(shown.height)};
      }
    });
    secure_redact_raster(path, page, rects, dpi);
    verify_no_text_in_redacted_regions(path, page, rects);
  });
}

int fuzz_sanitize(const uint8_t* data, size_t size) {
  return guarded([&] {
    OpenedInput input(write_input(data, size));
    TailBytes tail(data, size);
    const uint8_t flags = tail.byte();
    // A zero byte, as read past the start of a short input, turns metadata and annotations off and
    // attachments and javascript on, since two of the bits are inverted.
    sanitize_pdf(input.work(), {.metadata = (flags & 1) != 0,
                                .attachments = !(flags & 2),
                                .javascript = !(flags & 4),
                                .annotations = (flags & 8) != 0});
    OpenedInput again(input.work());
  });
}

int fuzz_encrypt_copy(const uint8_t* data, size_t size) {
  return guarded([&] {
    OpenedInput input(write_input(data, size));
    TailBytes tail(data, size);
    const std::string user = tail.text(16);
    const std::string owner = tail.text(16);
    const auto target = scratch_dir() / "protected.pdf";
    encrypt_copy(input.work(), target.string(), user, owner);
    // The copy opens with the password it was given.
    QPDF copy;
    copy.setSuppressWarnings(true);
    copy.processFile(target.c_str(), user.c_str());
    copy.getAllPages();
  });
}

}  // namespace paperwren::fuzz
