#include <qpdf/QPDF.hh>

#include "backend/pdf_backend.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/targets.hpp"
#include "platform/files.hpp"
#include "security/app_security.hpp"

namespace paperwren::fuzz {

namespace {

// The save check of the window: both gates on the export's temporary file and a tiny render.
void check_saved(const std::string& temp) {
  validate_pdf_candidate(temp);
  PDFBackend check;
  check.open(temp);
  validate_document_limits(check);
  check.render(0, 0.1);
}

}  // namespace

int fuzz_save_roundtrip(const uint8_t* data, size_t size) {
  const auto session = scratch_dir() / "session";
  const auto saved = scratch_dir() / "saved" / "document.pdf";
  guarded([&] {
    fs::create_directories(session);
    const auto source = write_input(data, size).string();
    const std::string work = safe_work_copy(source, session.string());
    PDFBackend backend;
    backend.open(work);
    validate_document_limits(backend);
    // Every edit clones the document and rewrites the work copy whole.
    auto pdf = backend.load();
    backend._atomic_writer(*pdf);
    atomic_export(work, saved.string(), check_saved);
  });
  // Work copies would pile up over a fuzzing run.
  remove_tree_best_effort(session);
  return 0;
}

}  // namespace paperwren::fuzz
