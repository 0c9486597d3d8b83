#include "security/session_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

namespace paperwren {

namespace {

constexpr const char* LOCK_NAME = ".paperwren.lock";

// Locks held on this process's session directories, by directory path.
struct SessionLocks {
  std::mutex mutex;
  std::map<std::string, int> fds;
};

SessionLocks& session_locks() {
  static SessionLocks locks;
  return locks;
}

}  // namespace

void hold_session_lock(const fs::path& dir) {
  // The lock is taken on a file of another name and only then renamed into place, so no other
  // instance ever finds the lock file free while its owner starts up.
  fs::path pending;
  try {
    pending = create_temp_file(dir, ".paperwren_lock_", "");
  } catch (const std::exception&) {
    return;
  }
  int fd = ::open(pending.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      ::rename(pending.c_str(), (dir / LOCK_NAME).c_str()) != 0) {
    if (fd >= 0) ::close(fd);
    ::unlink(pending.c_str());
    return;
  }
  auto& locks = session_locks();
  std::lock_guard guard(locks.mutex);
  locks.fds[dir.string()] = fd;
}

void release_session_lock(const fs::path& dir) {
  auto& locks = session_locks();
  std::lock_guard guard(locks.mutex);
  auto it = locks.fds.find(dir.string());
  if (it == locks.fds.end()) return;
  ::close(it->second);
  locks.fds.erase(it);
}

SessionOwner session_owner(int dir_fd) {
  const int fd = ::openat(dir_fd, LOCK_NAME, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  // Without a lock file the directory was made by a version that took no lock, or its owner is
  // just starting: only its age can tell.
  if (fd < 0) return SessionOwner::unknown;
  const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return busy ? SessionOwner::running : SessionOwner::gone;
}

}  // namespace paperwren
