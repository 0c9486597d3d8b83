/*
 * Drives the page-mark edits with arguments drawn from TailBytes. It adds text, rectangles,
 * strokes, check marks and images, first with one call each and then together as one PageMarks
 * batch. A second target rotates and deletes pages. After their edits both targets reopen the work
 * copy through a fresh OpenedInput, so the limits check runs on the rewritten file.
 */
#include <string>
#include <vector>

#include "backend/page_marks.hpp"
#include "backend/pdf_backend.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/targets.hpp"

namespace paperwren::fuzz {

namespace {

// The fonts the window offers, and one it does not.
const char* const FONTS[] = {"Helvetica", "Times-Roman", "Courier", "NoSuchFont"};

// A rectangle kind's name, or one no kind has.
const char* rect_kind_name(TailBytes& tail) {
  // The extra index past the last kind selects the fixed name.
  const size_t i = tail.pick(std::size(RECT_KINDS) + 1);
  return i < std::size(RECT_KINDS) ? RECT_KINDS[i].name : "redact";
}

RgbColor color(TailBytes& tail) {
  return {tail.byte() / 255.0, tail.byte() / 255.0, tail.byte() / 255.0};
}

double size_from(TailBytes& tail) {
  // Zero, negative and very large sizes sit beside ordinary ones, so the callees' argument checks
  // are reached.
  constexpr double SIZES[] = {12, 0, -5, 0.01, 400, 1e9};
  return SIZES[tail.pick(std::size(SIZES))];
}

RasterImage small_image(TailBytes& tail) {
  // Width and height run from 0 to 4, so empty images occur; each row is filled up to its stride
  // in bytes.
  const int width = static_cast<int>(tail.pick(5));
  const int height = static_cast<int>(tail.pick(5));
  const auto format = tail.pick(2) ? RasterImage::Format::rgba : RasterImage::Format::rgb;
  RasterImage image(width, height, format);
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < image.stride(); ++i) image.row(y)[i] = tail.byte();
  }
  return image;
}

std::vector<PagePoint> points(TailBytes& tail, const PageDisplay& page) {
  // Zero to five points, so an empty stroke is one of the choices.
  std::vector<PagePoint> out(tail.pick(6));
  for (auto& p : out) p = {tail.coordinate(page.width), tail.coordinate(page.height)};
  return out;
}

}  // namespace

int fuzz_marks(const uint8_t* data, size_t size) {
  return guarded([&] {
    OpenedInput input(write_input(data, size));
    PDFBackend& backend = input.backend();
    TailBytes tail(data, size);
    const int pages = backend.page_count();
    // Mostly a page of the document, sometimes one past the last.
    const int page = static_cast<int>(tail.pick(pages + 1));
    // Letter size is kept when page_display throws, as it may for the page past the last, so
    // coordinates still have an extent.
    PageDisplay shown{612, 792, {}};
    guarded([&] { shown = backend.page_display(page); });
    const double w = shown.width;
    const double h = shown.height;
    auto x = [&] { return tail.coordinate(w); };
    auto y = [&] { return tail.coordinate(h); };

    // Each mark on its own is one rewrite; any of them may refuse its arguments.
    guarded([&] {
      backend.add_text(page, x(), y(), tail.text(24), size_from(tail),
                       FONTS[tail.pick(std::size(FONTS))], color(tail));
    });
    guarded([&] { backend.add_rect(page, x(), y(), x(), y(), rect_kind_name(tail)); });
    guarded([&] { backend.add_stroke(page, points(tail, shown), size_from(tail), color(tail)); });
    guarded([&] { backend.add_check(page, x(), y()); });
    guarded([&] { backend.add_image(page, x(), y(), small_image(tail), size_from(tail)); });

    PageMarks batch;
    batch.text(x(), y(), tail.text(12), size_from(tail), FONTS[tail.pick(std::size(FONTS))])
        .rect(x(), y(), x(), y(), rect_kind_name(tail))
        .stroke(points(tail, shown), size_from(tail), color(tail))
        .check(x(), y())
        .image(x(), y(), small_image(tail), size_from(tail));
    // Unlike the single marks, the batch has no guard of its own, so a refusal here ends the run
    // before the reopen below.
    backend.add_marks(page, batch);
    // The marked file must still open within the limits.
    OpenedInput again(input.work());
  });
}

int fuzz_page_operations(const uint8_t* data, size_t size) {
  return guarded([&] {
    OpenedInput input(write_input(data, size));
    PDFBackend& backend = input.backend();
    TailBytes tail(data, size);
    const int pages = backend.page_count();
    // 45 and 0 fall outside the quarter turns, and the last entry is a large whole number of
    // turns; pick(7) covers all seven.
    constexpr int DEGREES[] = {90, 180, 270, -90, 45, 0, 360 * 1000003};
    guarded([&] { backend.rotate(static_cast<int>(tail.pick(pages + 1)), DEGREES[tail.pick(7)]); });
    // Deletion is not guarded: if it throws, the reopen is skipped.
    backend.delete_page(static_cast<int>(tail.pick(pages + 1)));
    OpenedInput again(input.work());
  });
}

}  // namespace paperwren::fuzz
