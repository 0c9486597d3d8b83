#pragma once

#include <string>

namespace paperwren {

// Copies a checked `source` into `session_dir` as "document_<16 hex digits>.pdf" (0600).
std::string safe_work_copy(const std::string& source, const std::string& session_dir);

}  // namespace paperwren
