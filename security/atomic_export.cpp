#include "security/atomic_export.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.hpp"
#include "security/input_checks.hpp"

namespace paperwren {

namespace {

// A save replaces only a regular file that this user may write: renaming a new file over a
// device node (as root), a pipe or a socket would put a plain file where the system expects
// something else, and a read-only file was marked so by its owner. A folder in the way fails at
// the rename, which cannot replace it.
void refuse_unless_replaceable(const struct stat& existing, const fs::path& real,
                               const std::string& target, bool through_link) {
  const char* kind = S_ISCHR(existing.st_mode) || S_ISBLK(existing.st_mode)   ? "a device"
                     : S_ISFIFO(existing.st_mode)                             ? "a pipe"
                     : S_ISSOCK(existing.st_mode)                             ? "a socket"
                     : S_ISREG(existing.st_mode) || S_ISDIR(existing.st_mode) ? nullptr
                                                                              : "a special file";
  if (kind) {
    throw AppSecurityError(target + (through_link ? " links to " : " is ") + kind +
                           ", not a file, so nothing was saved there.");
  }
  // Root may write anything: a file that grants no one write access is read-only all the same.
  const bool read_only =
      ::geteuid() == 0
          ? (existing.st_mode & 0222) == 0
          : ::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
  if (read_only) {
    throw AppSecurityError(target +
                           " is read-only, so it was not replaced. Save As can save the document "
                           "under another name.");
  }
}

}  // namespace

ExportReport check_save_target(const std::string& target) {
  // Through a link the file it names is written, beside itself, and the link stays.
  const fs::path real = resolve_write_target(target);
  ExportReport report;
  struct stat existing {};
  if (::lstat(real.c_str(), &existing) == 0) {
    refuse_unless_replaceable(existing, real, target, real != fs::absolute(target));
    report.other_links = existing.st_nlink > 1 ? existing.st_nlink - 1 : 0;
  }
  return report;
}

ExportReport atomic_export(const std::string& source, const std::string& target,
                           const std::function<void(const std::string&)>& validator) {
  const fs::path real = resolve_write_target(target);
  fs::create_directories(real.parent_path());
  const ExportReport report = check_save_target(target);
  replace_through_temp_file(
      real, ".paperwren_save_",
      [&](const fs::path& temp) {
        copy_file_with_metadata(source, temp);
        // The work copy is private; the saved file takes the mode the user's file has or would
        // get from any other program.
        give_saved_file_mode(temp, real);
        if (validator) validator(temp.string());
      },
      /*durable=*/true);
  return report;
}

}  // namespace paperwren
