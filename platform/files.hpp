#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace paperwren {

namespace fs = std::filesystem;

// A failed file-system call; the message names the call's object and the system's reason.
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& what, const fs::path& path, int error_number);
  int error_number() const { return errno_; }

 private:
  int errno_;
};

// The system temporary directory (honours TMPDIR).
fs::path system_temp_dir();

// Creates a new file in `dir` named prefix + random part + suffix, exclusively and readable and
// writable by its owner only; the handle is closed before returning.
fs::path create_temp_file(const fs::path& dir, std::string_view prefix, std::string_view suffix);

// Creates a new directory in `dir` named prefix + random part, accessible by its owner only.
fs::path create_temp_dir(const fs::path& dir, std::string_view prefix);

// Copies content, then modification time and permission bits; replaces an existing `to`.
void copy_file_with_metadata(const fs::path& from, const fs::path& to);

// Gives `file` the permission bits that a file saved at `target` keeps: those of the file
// already there, else the default mode of new files (0666 less the process's umask). A file
// already there also hands on its owner (when the process runs as root) and its group (where the
// process may set it).
void give_saved_file_mode(const fs::path& file, const fs::path& target);

// Removes `path` and everything below it, going on past entries that cannot be removed.
// Never throws.
void remove_tree_best_effort(const fs::path& path) noexcept;

// Renames `from` over `to` in one operation, replacing an existing file.
void replace_file(const fs::path& from, const fs::path& to);

// Forces a file's content and metadata to stable storage.
void flush_file(const fs::path& path);

// The file that a write to `path` must replace: a symbolic link is followed to the end of its
// chain (a relative link read from the link's own folder), so that the link stays a link and its
// file gets the content. A dangling link gives the path of the file it names, to be created.
// Throws FileError (ELOOP) for a chain that does not end.
fs::path resolve_write_target(const fs::path& path);

// Writes `target` whole or not at all: `fill` writes a new temporary file (prefix + random part +
// ".pdf") beside the file that `target` resolves to (resolve_write_target), and that file is
// renamed over it, flushed to stable storage first when `durable`. Its own folder keeps the
// rename on one volume, and a file in a private folder keeps its temporary copies private too.
// On any failure the temporary file is removed and the target keeps its old content.
void replace_through_temp_file(const fs::path& target, std::string_view prefix,
                               const std::function<void(const fs::path& temp)>& fill, bool durable);

// What tells one version of a file from another: a rewrite through a new file and a rename
// gives another. None when the file cannot be read.
struct FileVersion {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified_ns = 0;
  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};
std::optional<FileVersion> file_version(const fs::path& path);

// Bytes from the operating system's secure random source.
std::vector<unsigned char> secure_random_bytes(size_t count);

// Lower-case hexadecimal digits of `bytes`, first byte first.
std::string to_hex(const unsigned char* bytes, size_t count);

// Reads at most `limit` bytes from the start of a file.
std::string read_file_prefix(const fs::path& path, size_t limit);

// Reads a whole file.
std::string read_file(const fs::path& path);

// Writes a whole file, replacing its content.
void write_file(const fs::path& path, std::string_view content);

}  // namespace paperwren
