#include "security/stale_sessions.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/fd.hpp"
#include "platform/files.hpp"
#include "security/directory_removal.hpp"
#include "security/session_dir.hpp"
#include "security/session_lock.hpp"

namespace paperwren {

namespace {

// The names in the directory open at `dir_fd`, read through a descriptor of its own.
std::vector<std::string> directory_names(int dir_fd) {
  std::vector<std::string> names;
  const int copy = ::dup(dir_fd);
  if (copy < 0) return names;
  DIR* listing = ::fdopendir(copy);
  if (!listing) {
    ::close(copy);
    return names;
  }
  ::rewinddir(listing);
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

}  // namespace

void cleanup_stale_sessions(double max_age_hours) noexcept {
  try {
    const double cutoff = static_cast<double>(std::time(nullptr)) - max_age_hours * 3600.0;
    const uid_t self = ::geteuid();
    const Fd temp(::open(system_temp_dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (temp.get() < 0) return;
    for (const std::string& name : directory_names(temp.get())) {
      if (!name.starts_with(SESSION_PREFIX)) continue;
      // Opened once, without following a link, and judged and emptied through that descriptor:
      // a name swapped in the meantime cannot lead the removal anywhere else.
      const Fd dir(::openat(temp.get(), name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
      if (dir.get() < 0) continue;
      struct stat st {};
      if (::fstat(dir.get(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      // The shared temporary folder is anyone's to write in: only a directory this user made
      // as a session directory makes (owner-only) is one of ours. Another user's is not ours
      // to judge, and is left without a word.
      if (st.st_uid != self || (st.st_mode & 077) != 0) continue;
      // A directory whose owner is gone holds an unredacted snapshot nobody will ever undo
      // to: it goes whatever its age. One whose owner is running is never taken from it.
      const SessionOwner owner = session_owner(dir.get());
      if (owner == SessionOwner::running) continue;
      if (owner == SessionOwner::unknown) {
        const double modified =
            static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
        if (modified >= cutoff) continue;
      }
      remove_directory_contents(dir.get());
      ::unlinkat(temp.get(), name.c_str(), AT_REMOVEDIR);
    }
  } catch (...) {
  }
}

}  // namespace paperwren
