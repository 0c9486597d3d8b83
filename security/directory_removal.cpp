#include "security/directory_removal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace paperwren {

namespace {

// The layout of one record of getdents64, which the C library does not declare; readdir would
// allocate, which a signal handler may not.
struct KernelDirent {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[];
};

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

void remove_contents(int dir_fd, int depth) noexcept;

// True when the entry is gone.
bool remove_entry(int parent_fd, const char* name, int depth) noexcept {
  struct stat st {};
  if (::fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent_fd, name, 0) == 0;
  if (depth < MAX_REMOVAL_DEPTH) {
    const int sub = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      // Swapped for a link or a file since it was looked at: that goes by itself.
      return (errno == ELOOP || errno == ENOTDIR) && ::unlinkat(parent_fd, name, 0) == 0;
    }
    remove_contents(sub, depth + 1);
    ::close(sub);
  }
  // Removes only an empty directory: a link put in its place is refused, not followed.
  return ::unlinkat(parent_fd, name, AT_REMOVEDIR) == 0;
}

// Passes are repeated while they remove something: a listing read while entries go may skip
// some.
void remove_contents(int dir_fd, int depth) noexcept {
  constexpr int MAX_PASSES = 8;
  for (int pass = 0; pass < MAX_PASSES; ++pass) {
    bool removed = false;
    ::lseek(dir_fd, 0, SEEK_SET);
    alignas(8) char buffer[2048];
    for (;;) {
      const long n = ::syscall(SYS_getdents64, dir_fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const KernelDirent*>(buffer + at);
        at += entry->reclen;
        if (is_dot_or_dot_dot(entry->name)) continue;
        if (remove_entry(dir_fd, entry->name, depth)) removed = true;
      }
    }
    if (!removed) return;
  }
}

}  // namespace

void remove_directory_contents(int dir_fd) noexcept { remove_contents(dir_fd, 0); }

void remove_entry_at(int parent_fd, const char* name) noexcept { remove_entry(parent_fd, name, 0); }

}  // namespace paperwren
