#include "backend/pdf_backend.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/targets.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren::fuzz {

namespace {

constexpr int PAGES_RENDERED = 2;
// The save check, thumbnails, the default view and the largest zoom.
constexpr double SCALES[] = {0.1, 0.18, 1.15, 4.0};

}  // namespace

int fuzz_render(const uint8_t* data, size_t size) {
  return guarded([&] {
    const auto path = write_input(data, size).string();
    // No limits check first: the renderer must hold on its own, whatever the page size.
    RenderDocument doc(path);
    const int pages = doc.page_count();
    for (int i = 0; i < pages && i < PAGES_RENDERED; ++i) {
      guarded([&] {
        const DisplaySize shown = doc.page_size(i);
        for (double scale : SCALES) {
          guarded([&] { doc.render(i, capped_scale(shown.width, shown.height, scale)); });
        }
      });
    }
    PDFBackend backend;
    backend.open(path);
    const DisplaySize first = doc.page_size(0);
    backend.render(0, capped_scale(first.width, first.height, 0.1));
  });
}

}  // namespace paperwren::fuzz
