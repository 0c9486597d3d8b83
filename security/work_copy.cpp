/*
 * Validates the source as a PDF candidate, then copies it with its metadata into the session
 * directory under a name built from eight random bytes in hex, and sets it owner-only (0600).
 */
#include "security/work_copy.hpp"

#include <sys/stat.h>

#include "platform/files.hpp"
#include "security/input_checks.hpp"

namespace paperwren {

std::string safe_work_copy(const std::string& source, const std::string& session_dir) {
  validate_pdf_candidate(source);
  const auto bytes = secure_random_bytes(8);
  const fs::path copy =
      fs::path(session_dir) / ("document_" + to_hex(bytes.data(), bytes.size()) + ".pdf");
  copy_file_with_metadata(source, copy);
  ::chmod(copy.c_str(), 0600);
  return copy.string();
}

}  // namespace paperwren
