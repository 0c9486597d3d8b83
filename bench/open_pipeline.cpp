#include "bench/open_pipeline.hpp"

#include "backend/pdf_backend.hpp"
#include "security/app_security.hpp"

namespace paperwren::bench {

OpenedDocument open_pipeline(const std::string& source, const std::string& session_dir) {
  validate_pdf_candidate(source);
  OpenedDocument opened;
  opened.work_copy = safe_work_copy(source, session_dir);
  PDFBackend backend;
  opened.page_count = backend.open(opened.work_copy);
  validate_document_limits(backend);
  opened.first_page = backend.render(0);
  return opened;
}

}  // namespace paperwren::bench
