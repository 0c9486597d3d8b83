/*
 * Opens the input directly in the renderer and extracts the text of up to three pages, each
 * guarded so a failing page does not stop the next.
 */
#include "fuzz/fuzz_input.hpp"
#include "fuzz/targets.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren::fuzz {

namespace {

constexpr int PAGES_READ = 3;

}  // namespace

int fuzz_page_text(const uint8_t* data, size_t size) {
  return guarded([&] {
    RenderDocument doc(write_input(data, size).string());
    const int pages = doc.page_count();
    for (int i = 0; i < pages && i < PAGES_READ; ++i) guarded([&] { doc.page_text(i); });
  });
}

}  // namespace paperwren::fuzz
