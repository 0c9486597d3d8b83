#include "security/session_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fd.hpp"
#include "platform/files.hpp"
#include "security/directory_removal.hpp"
#include "security/session_lock.hpp"
#include "security/session_signals.hpp"

namespace paperwren {

namespace {

bool has_session_prefix(const fs::path& path) {
  return path.filename().string().starts_with(SESSION_PREFIX);
}

}  // namespace

std::string create_private_session_dir() {
  const fs::path dir = create_temp_dir(system_temp_dir(), SESSION_PREFIX);
  ::chmod(dir.c_str(), 0700);
  hold_session_lock(dir);
  install_session_signal_handlers();
  // With every slot taken a signal leaves this directory behind: it serves all the same, and
  // as its lock ends with the process, the next start's sweep of stale sessions removes it.
  (void)register_for_signals(dir);
  return dir.string();
}

void cleanup_session_dir(const std::string& path) noexcept {
  if (path.empty()) return;
  try {
    const fs::path dir(path);
    unregister_for_signals(dir);
    const std::string name = dir.filename().string();
    if (has_session_prefix(dir)) {
      const Fd parent(::open(dir.parent_path().empty() ? "." : dir.parent_path().c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      // A link in the directory's place is no session directory: it stays, and so does what it
      // points at.
      const Fd session(parent.get() < 0
                           ? -1
                           : ::openat(parent.get(), name.c_str(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (session.get() >= 0) {
        remove_directory_contents(session.get());
        ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
      }
    }
    release_session_lock(dir);
  } catch (...) {
  }
}

}  // namespace paperwren
