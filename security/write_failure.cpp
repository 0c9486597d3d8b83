/*
 * Logs the exception's own text to standard error and returns a sentence for the user, chosen by
 * the errno that a FileError carries.
 */
#include "security/write_failure.hpp"

#include <cerrno>
#include <cstdio>

#include "platform/files.hpp"

namespace paperwren {

std::string write_failure(const std::exception& error, const std::string& what) {
  std::fprintf(stderr, "paperwren: %s\n", error.what());
  const auto* file = dynamic_cast<const FileError*>(&error);
  // Any other exception counts as 0, which falls through to the generic sentence; EROFS, for
  // example, gets the permission wording.
  const int number = file ? file->error_number() : 0;
  if (number == ENOSPC || number == EDQUOT || number == EFBIG) {
    return "There is not enough disk space to write " + what + ".";
  }
  if (number == EACCES || number == EPERM || number == EROFS) {
    return "There is no permission to write " + what + " in that folder.";
  }
  return "Paperwren could not write " + what + ".";
}

}  // namespace paperwren
