#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace paperwren {

class PDFBackend;

inline constexpr std::uintmax_t MAX_FILE_BYTES = 524288000;
inline constexpr int MAX_PAGES = 5000;
inline constexpr int MAX_PAGE_POINTS = 20000;
inline constexpr const char* SESSION_PREFIX = "Orvik_Paperwren_";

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

std::string privacy_text();

// SHA-256 of a file's content as 64 lower-case hexadecimal digits.
std::string sha256_file(const std::string& path);

// Makes this run's private session directory (0700) and holds its lock until
// cleanup_session_dir, so that no other instance's clean-up removes it. SIGTERM, SIGHUP and
// SIGINT (where they still have their default action) remove it before the process ends.
std::string create_private_session_dir();

// Removes a session directory with everything in it, through descriptors (a link in its place,
// or below it, is not followed); never throws.
void cleanup_session_dir(const std::string& path) noexcept;

// Removes this user's session directories of earlier runs: one whose lock is free (its owner is
// gone) whatever its age, one without a lock file once idle for more than `max_age_hours`; one
// whose lock a running instance holds is kept. Only a real directory (not a link) that this user
// owns and that grants no access to group or others counts; anything else named like a session
// is left alone. The tree goes through descriptors, never by path. Never throws.
void cleanup_stale_sessions(double max_age_hours = 24) noexcept;

// Copies a checked `source` into `session_dir` as "document_<16 hex digits>.pdf" (0600).
std::string safe_work_copy(const std::string& source, const std::string& session_dir);

// What an export replaced.
struct ExportReport {
  // The other names (hard links) of the file that was replaced. The new file takes this name
  // only: those names still hold the old content.
  unsigned long other_links = 0;
};

// Copies `source` beside `target`, lets `validator` inspect the copy, flushes it and renames it
// over `target`. On any failure `target` is unchanged and the copy is removed. Only a regular
// file is written: a target that is, or links to, a device, a pipe or a socket is
// refused with an AppSecurityError, as is a file that is read-only to this user, before
// anything is copied. The new file keeps the mode, and where the process may, the owner and group
// of the file it replaces.
ExportReport atomic_export(const std::string& source, const std::string& target,
                           const std::function<void(const std::string&)>& validator = nullptr);

}  // namespace paperwren
