#pragma once

#include <functional>
#include <string>

namespace paperwren {

// What an export replaced.
struct ExportReport {
  // The other names (hard links) of the file that was replaced. The new file takes this name
  // only: those names still hold the old content.
  unsigned long other_links = 0;
};

// Refuses, with an AppSecurityError, a `target` that a save must not replace: one that is, or
// links to, a device, a pipe or a socket, or a file that is read-only to this user. Says how many
// other names the file it would replace has.
ExportReport check_save_target(const std::string& target);

// Copies `source` beside `target`, lets `validator` inspect the copy, flushes it and renames it
// over `target`. On any failure `target` is unchanged and the copy is removed. Only a regular
// file is written: a target that is, or links to, a device, a pipe or a socket is
// refused with an AppSecurityError, as is a file that is read-only to this user, before
// anything is copied. The new file keeps the mode, and where the process may, the owner and group
// of the file it replaces.
ExportReport atomic_export(const std::string& source, const std::string& target,
                           const std::function<void(const std::string&)>& validator = nullptr);

}  // namespace paperwren
