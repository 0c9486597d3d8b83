/*
 * Provides the program's file work on top of POSIX calls: temporary files and folders with random
 * names, copies that keep times and permissions, replacement of a file through a temporary file
 * and a rename, and small read, write and random helpers. Each failing system call becomes a
 * FileError through fail, which carries errno, so callers catch one type.
 * replace_through_temp_file joins the pieces. It resolves the target through symbolic links,
 * creates a temporary file beside the resolved file and lets the caller fill it. It then
 * optionally flushes the file and renames it over the target, removing the temporary file if any
 * step throws.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/fd.hpp"

namespace paperwren {

namespace {

// Builds the message as the action, a space, the path, a colon and strerror's text; for example,
// "Cannot open" and /x/a.pdf give "Cannot open /x/a.pdf: " followed by the system's reason.
std::string describe(const std::string& what, const fs::path& path, int error_number) {
  return what + " " + path.string() + ": " + std::strerror(error_number);
}

// Reads errno when it throws, so it must be called straight after the failing call, before
// anything else can overwrite errno.
[[noreturn]] void fail(const std::string& what, const fs::path& path) {
  throw FileError(what, path, errno);
}

// Eight random bytes give sixteen lower-case hex digits, so names rarely clash; the create loops
// still retry when one does.
std::string random_name_part() {
  auto bytes = secure_random_bytes(8);
  return to_hex(bytes.data(), bytes.size());
}

}  // namespace

FileError::FileError(const std::string& what, const fs::path& path, int error_number)
    : std::runtime_error(describe(what, path, error_number)), errno_(error_number) {}

// Falls back to /tmp when the standard library cannot find or verify a temporary directory, so
// this never reports an error.
fs::path system_temp_dir() {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : dir;
}

// O_EXCL makes creation fail instead of opening an existing file, so the returned path is an empty
// file made by this call, mode 0600 less any umask bits. A name clash (EEXIST) draws a new random
// name, up to 100 times. Any other errno throws at once, and running out of attempts throws with
// EEXIST.
fs::path create_temp_file(const fs::path& dir, std::string_view prefix, std::string_view suffix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = dir / (std::string(prefix) + random_name_part() + std::string(suffix));
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) fail("Cannot create temporary file in", dir);
  }
  throw FileError("Cannot create temporary file in", dir, EEXIST);
}

// Uses the same retry scheme as create_temp_file: mkdir fails with EEXIST on a clash, which draws
// a new name, and any other errno throws immediately.
fs::path create_temp_dir(const fs::path& dir, std::string_view prefix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = dir / (std::string(prefix) + random_name_part());
    if (::mkdir(candidate.c_str(), 0700) == 0) return candidate;
    if (errno != EEXIST) fail("Cannot create directory in", dir);
  }
  throw FileError("Cannot create directory in", dir, EEXIST);
}

namespace {

// Writes all of `size` bytes, across short writes and interruptions.
bool write_all(int fd, const char* data, size_t size) {
  // Advances by the count each write reports. EINTR retries the remaining range. Any other error
  // returns false with errno still set, so the caller's fail reports it.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Lets the kernel do the copy: a reflink where the file system shares extents, else an in-kernel
// copy, else plain reads and writes for file systems and kernels that offer neither.
void copy_contents(int in, int out, const fs::path& from, const fs::path& to) {
  // FICLONE fails across devices or on file systems without shared extents. Any failure falls
  // through to copy_file_range with both file offsets still at zero.
  if (::ioctl(out, FICLONE, in) == 0) return;
  for (;;) {
    // Null offsets make the kernel use and advance each descriptor's own file position, up to 1
    // GiB per call; a return of 0 means the input has reached its end.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (n > 0) continue;
    if (n == 0) return;
    if (errno == EINTR) continue;
    // These errors mean the kernel cannot copy between these two files, so the loop leaves for the
    // read and write fallback instead of failing.
    if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) break;
    fail("Cannot copy " + from.string() + " to", to);
  }
  // Both offsets stand where the kernel copy stopped.
  std::vector<char> block(size_t{1} << 20);
  for (;;) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n == 0) return;
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot read", from);
    }
    if (!write_all(out, block.data(), static_cast<size_t>(n))) fail("Cannot write", to);
  }
}

}  // namespace

// Opens and checks the source first, so directories, devices and pipes are refused with EINVAL
// before the target is touched.
void copy_file_with_metadata(const fs::path& from, const fs::path& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) fail("Cannot open", from);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) fail("Cannot read the metadata of", from);
  if (!S_ISREG(st.st_mode)) throw FileError("Cannot copy", from, EINVAL);
  // Opened without truncating first: truncating a target that is the source itself would
  // destroy the content before it is read.
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (out.get() < 0) fail("Cannot create", to);
  struct stat target {};
  if (::fstat(out.get(), &target) != 0) fail("Cannot read the metadata of", to);
  // Compares device and inode, which identify the same file even through a hard link or a
  // different spelling of the path; a comparison of paths would miss both.
  if (target.st_dev == st.st_dev && target.st_ino == st.st_ino) {
    throw FileError("Cannot copy " + from.string() + " onto itself at", to, EEXIST);
  }
  // Truncates only after the identity check, so a longer existing target is rewritten from zero
  // length instead of keeping stale bytes past the new end.
  if (::ftruncate(out.get(), 0) != 0) fail("Cannot replace", to);
  copy_contents(in.get(), out.get(), from, to);
  // The times go last: writing the content moves them.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out.get(), times) != 0) fail("Cannot set the times of", to);
  // 07777 keeps the permission, set-id and sticky bits of st_mode and drops its file-type bits.
  if (::fchmod(out.get(), st.st_mode & 07777) != 0) fail("Cannot set the permissions of", to);
  // release hands the descriptor over, so Fd does not close it a second time. The result of close
  // is checked because a write error can first show up at close.
  if (::close(out.release()) != 0) fail("Cannot close", to);
}

namespace {

// The process's umask, read without changing it where the system reports it.
mode_t current_umask() {
  // The status file has a line such as "Umask:\t0022". strtoul in base 8 skips the tab and reads
  // 0022 as octal 022, which is 18 in decimal.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    char* end = nullptr;
    const unsigned long mask = std::strtoul(line.c_str() + 6, &end, 8);
    // If end has moved past the six-character label, digits were parsed; otherwise the loop reads
    // on.
    if (end != line.c_str() + 6) return static_cast<mode_t>(mask & 0777);
  }
  // Without a readable Umask line, the umask can only be read by setting it, so 022 is set and the
  // old value is restored straight away.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// Root saving another user's file must not hand it over to root; an ordinary user keeps the
// file's group where it is one of the user's own (the system refuses any other, and the file
// then takes the user's group as any new file does). The owner changes before the mode, since a
// change of owner clears the set-id bits.
void keep_owner(const fs::path& file, const struct stat& existing, const fs::path& target) {
  struct stat mine {};
  if (::stat(file.c_str(), &mine) != 0) fail("Cannot read the metadata of", file);
  // Returns early when the temporary file already has the target's owner and group, as when a user
  // saves a file of their own.
  if (mine.st_uid == existing.st_uid && mine.st_gid == existing.st_gid) return;
  const bool root = ::geteuid() == 0;
  // An owner of -1 tells chown to leave the owner unchanged, so a process that is not root asks
  // only for the group.
  const uid_t owner = root ? existing.st_uid : static_cast<uid_t>(-1);
  // A failure when not running as root is ignored, so the file keeps the process's group as any
  // new file would.
  if (::chown(file.c_str(), owner, existing.st_gid) != 0 && root) {
    fail("Cannot give the saved file the owner of", target);
  }
}

}  // namespace

// Runs on the finished temporary file before it replaces the target, so the replacement takes on
// the old file's bits. For example, an existing 0640 file stays 0640 instead of becoming the
// temporary file's 0600. stat follows links, so a linked target supplies its file's mode.
void give_saved_file_mode(const fs::path& file, const fs::path& target) {
  struct stat existing {};
  mode_t mode = 0;
  if (::stat(target.c_str(), &existing) == 0) {
    mode = existing.st_mode & 0777;
    keep_owner(file, existing, target);
  } else if (errno == ENOENT) {
    // Gives a new target the mode a plain creat would give it; for example, umask 022 gives 0644.
    mode = 0666 & ~current_umask();
  } else {
    fail("Cannot read the metadata of", target);
  }
  if (::chmod(file.c_str(), mode) != 0) fail("Cannot set the permissions of", file);
}

// symlink_status does not follow links, so a link to a folder is removed as a link and nothing
// outside the tree is deleted. Errors on an entry are swallowed and the walk goes on; a folder
// that still holds entries simply fails its own remove.
void remove_tree_best_effort(const fs::path& path) noexcept {
  std::error_code ec;
  auto status = fs::symlink_status(path, ec);
  if (ec) return;
  if (fs::is_directory(status)) {
    // A failing iteration stops listing this folder, but removal of the folder itself is still
    // tried below.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      remove_tree_best_effort(it->path());
    }
  }
  fs::remove(path, ec);
}

void replace_file(const fs::path& from, const fs::path& to) {
  // rename swaps the file atomically only within one file system, so callers create the source
  // file beside the target.
  if (::rename(from.c_str(), to.c_str()) != 0) fail("Cannot replace", to);
}

void flush_file(const fs::path& path) {
  // Syncs through a fresh descriptor after the writer has finished with its own; fsync covers data
  // written through any descriptor of the file.
  Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) fail("Cannot open", path);
  if (::fsync(fd.get()) != 0) fail("Cannot flush", path);
  if (::close(fd.release()) != 0) fail("Cannot close", path);
}

// Follows the chain one link at a time instead of canonicalising the whole path, so the last
// component keeps its name even when that file does not exist yet.
fs::path resolve_write_target(const fs::path& path) {
  // The system's own limit on the links of one path.
  constexpr int MAX_LINKS = 40;
  fs::path current = fs::absolute(path);
  for (int links = 0;; ++links) {
    std::error_code ec;
    // A path that is not a link, or that cannot be examined (for example, a missing one), ends the
    // chain, so a dangling link yields the missing file it names.
    if (!fs::is_symlink(fs::symlink_status(current, ec)) || ec) return current;
    // A link still found after MAX_LINKS hops means the chain loops or runs too long; a two-link
    // cycle a→b→a reaches this after 40 rounds.
    if (links == MAX_LINKS) throw FileError("Too many symbolic links at", path, ELOOP);
    const fs::path link = fs::read_symlink(current, ec);
    if (ec) throw FileError("Cannot read the symbolic link", current, ec.value());
    // The folder is resolved as the system would resolve it, so a ".." after a linked folder
    // leads where the link leads.
    const fs::path next = link.is_absolute() ? link : current.parent_path() / link;
    const fs::path folder = fs::weakly_canonical(next.parent_path(), ec);
    // If the folder cannot be resolved, lexical normalisation of the joined path is used instead.
    current = ec ? next.lexically_normal() : folder / next.filename();
  }
}

void replace_through_temp_file(const fs::path& target, std::string_view prefix,
                               const std::function<void(const fs::path& temp)>& fill,
                               bool durable) {
  // Resolves the target first, so a link target stays a link while its file is replaced, and the
  // temporary file is created in the real folder.
  const fs::path real = resolve_write_target(target);
  const fs::path temp = create_temp_file(real.parent_path(), prefix, ".pdf");
  try {
    fill(temp);
    // Flushing before the rename means a crash after the rename cannot leave the target naming a
    // file whose data never reached the disk.
    if (durable) flush_file(temp);
    replace_file(temp, real);
  } catch (...) {
    std::error_code ec;
    fs::remove(temp, ec);
    throw;
  }
}

// getrandom may return fewer bytes than asked, or fail with EINTR, so the loop asks for the
// remainder until count bytes are filled. A count of 0 returns an empty vector without any call.
std::vector<unsigned char> secure_random_bytes(size_t count) {
  std::vector<unsigned char> out(count);
  size_t filled = 0;
  while (filled < count) {
    ssize_t n = ::getrandom(out.data() + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<size_t>(n);
  }
  return out;
}

// Writes the high nibble first, so byte 0xa5 gives "a5" and the result is exactly 2 × count
// characters.
std::string to_hex(const unsigned char* bytes, size_t count) {
  static constexpr char HEX_DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    out.push_back(HEX_DIGITS[bytes[i] >> 4]);
    out.push_back(HEX_DIGITS[bytes[i] & 0xf]);
  }
  return out;
}

// Reads until limit bytes or the end of the file, whichever comes first. The buffer is then cut to
// what was read, so a 10-byte file with limit 1024 returns 10 bytes.
std::string read_file_prefix(const fs::path& path, size_t limit) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) fail("Cannot open", path);
  std::string out(limit, '\0');
  size_t got = 0;
  while (got < limit) {
    ssize_t n = ::read(fd.get(), out.data() + got, limit - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot read", path);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("Cannot open", path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) fail("Cannot open", path);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing before the check means a failure to flush buffered data also shows up as a write
  // error.
  out.close();
  if (!out) fail("Cannot write", path);
}

// stat follows links, so this is the version of the file a link names. A rename over the path
// changes the inode, and the nanosecond modification time catches rewrites in place; for example,
// 5 s and 250 ns give 5000000250.
std::optional<FileVersion> file_version(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileVersion{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<uint64_t>(st.st_size),
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace paperwren
