/*
 * Turns a failed save into a sentence for the user by pulling a POSIX error number out of the
 * exception and choosing the sentence by that number. error_number_of reads the number from a
 * FileError, or from a std::system_error in the generic or system category. Anything else yields
 * 0, which matches no case, so save_failure_sentence returns none and the caller keeps the
 * exception's own text. The target is made absolute first, so the sentence names the full folder.
 */
#include "app/model/save_failure.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/files.hpp"

namespace paperwren {

namespace {

int error_number_of(const std::exception& error) {
  if (const auto* file = dynamic_cast<const FileError*>(&error)) return file->error_number();
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    const auto& category = system->code().category();
    // Codes from other categories are not errno values, so their numbers are not compared against
    // the cases below.
    if (category == std::generic_category() || category == std::system_category())
      return system->code().value();
  }
  return 0;
}

}  // namespace

std::optional<std::string> save_failure_sentence(const std::exception& error,
                                                 const std::string& target) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(target, ec);
  // When the absolute path cannot be formed, the target as given still splits into folder and
  // name: "notes/a.pdf" gives folder "notes" and name "a.pdf".
  if (ec) absolute = target;
  const std::string folder = absolute.parent_path().string();
  const std::string name = absolute.filename().string();
  switch (error_number_of(error)) {
    case EACCES:
    case EPERM:
      return "You do not have permission to write to the folder " + folder + ".";
    case EROFS:
      return "The folder " + folder + " is on a read-only disk, so nothing can be saved there.";
    case ENOSPC:
    case EDQUOT:
      return "There is not enough space on the disk to save " + name + ".";
    case ENOENT:
      // A folder that is there yet has no room for new files is a system folder such as /proc.
      if (std::filesystem::is_directory(absolute.parent_path(), ec)) {
        return "The folder " + folder + " cannot hold files, so nothing can be saved there.";
      }
      return "The folder " + folder + " no longer exists.";
    case ENOTDIR:
      return "The folder " + folder + " cannot be reached: part of its path is a file.";
    case EISDIR:
      return name + " is a folder in " + folder + ": choose another name for the file.";
    case ENAMETOOLONG:
      return "The name of " + name + " or of its folder is too long to be saved there.";
    case EINVAL:
      return "The disk of the folder " + folder + " cannot hold a file named " + name + ".";
    case EFBIG:
      return name + " is too large for the disk of the folder " + folder + ".";
    case EIO:
      return "The disk of the folder " + folder + " reported an error while " + name +
             " was being saved.";
    default:
      return std::nullopt;
  }
}

}  // namespace paperwren
