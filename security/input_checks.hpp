#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace paperwren {

class PDFBackend;

inline constexpr std::uintmax_t MAX_FILE_BYTES = 524288000;
inline constexpr int MAX_PAGES = 5000;
inline constexpr int MAX_PAGE_POINTS = 20000;

// A refusal of the input checks; the message is one complete sentence for the user.
class AppSecurityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Checks a file on disk before anything trusts it: a regular file, plausible size, PDF header
// within the first 1024 bytes. Returns true or throws AppSecurityError.
bool validate_pdf_candidate(const std::string& path);

// Checks an opened document: 1 to MAX_PAGES pages, every media box side in (0, MAX_PAGE_POINTS].
bool validate_document_limits(const PDFBackend& backend);

}  // namespace paperwren
