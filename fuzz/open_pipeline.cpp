#include "backend/pdf_backend.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/targets.hpp"
#include "security/app_security.hpp"

namespace paperwren::fuzz {

namespace {

// Open measures pages for fitting through page_display; a few pages reach every code path.
constexpr int kPagesMeasured = 3;

}  // namespace

int fuzz_open_pipeline(const uint8_t* data, size_t size) {
  return guarded([&] {
    const auto path = write_input(data, size).string();
    validate_pdf_candidate(path);
    PDFBackend backend;
    backend.open(path);
    validate_document_limits(backend);
    const int pages = backend.page_count();
    for (int i = 0; i < pages && i < kPagesMeasured; ++i) backend.page_display(i);
  });
}

}  // namespace paperwren::fuzz
