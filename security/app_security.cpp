#include "security/app_security.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <qpdf/QPDFCryptoProvider.hh>
#include <string_view>
#include <vector>

#include "backend/pdf_backend.hpp"
#include "platform/files.hpp"
#include "security/directory_removal.hpp"

namespace paperwren {

namespace {

constexpr uintmax_t kMinFileBytes = 4;
constexpr size_t kHeaderWindow = 1024;
constexpr std::string_view kHeaderMark = "%PDF-";
constexpr const char* kLockName = ".paperwren.lock";

// Locks held on this process's session directories, by directory path.
struct SessionLocks {
  std::mutex mutex;
  std::map<std::string, int> fds;
};

SessionLocks& session_locks() {
  static SessionLocks locks;
  return locks;
}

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
      ::rename(pending.c_str(), (dir / kLockName).c_str()) != 0) {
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

// Who may still be using a session directory.
enum class SessionOwner { running, gone, unknown };

SessionOwner session_owner(int dir_fd) {
  const int fd = ::openat(dir_fd, kLockName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  // Without a lock file the directory was made by a version that took no lock, or its owner is
  // just starting: only its age can tell.
  if (fd < 0) return SessionOwner::unknown;
  const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return busy ? SessionOwner::running : SessionOwner::gone;
}

// Session directories that a terminating signal removes: fixed storage, filled in before the
// handler can look, so that the handler reads it without allocating or locking.
constexpr size_t kSignalSlots = 8;
struct SignalSlot {
  std::atomic<bool> used{false};
  pid_t owner = 0;  // a forked child inherits the table but owns none of these directories
  char path[PATH_MAX] = {};
};
SignalSlot g_signal_slots[kSignalSlots];
std::mutex g_signal_slots_mutex;

const int kCleanupSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void remove_sessions_and_end(int signal_number) {
  const pid_t self = ::getpid();
  for (auto& slot : g_signal_slots) {
    if (!slot.used.load(std::memory_order_acquire) || slot.owner != self) continue;
    const int fd = ::open(slot.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    remove_directory_contents(fd);
    ::close(fd);
    ::rmdir(slot.path);
  }
  // The handler was reset to the default on entry; the signal, blocked until the handler
  // returns, then ends the process as it would have without us.
  ::raise(signal_number);
}

// A logout or a closed terminal ends the program with a signal; the unredacted snapshots in its
// session directory must not outlive it. A signal that was ignored when the program started
// (nohup) stays ignored, and a handler someone else installed is left alone.
void install_session_signal_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal_number : kCleanupSignals) {
      struct sigaction current {};
      if (::sigaction(signal_number, nullptr, &current) != 0) continue;
      const bool plain = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
      if (!plain) continue;
      struct sigaction action {};
      action.sa_handler = remove_sessions_and_end;
      action.sa_flags = SA_RESETHAND;
      sigemptyset(&action.sa_mask);
      for (const int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
      ::sigaction(signal_number, &action, nullptr);
    }
  });
}

void register_for_signals(const fs::path& dir) {
  const std::string text = dir.string();
  if (text.size() >= PATH_MAX) return;
  std::lock_guard guard(g_signal_slots_mutex);
  for (auto& slot : g_signal_slots) {
    if (slot.used.load(std::memory_order_relaxed)) continue;
    std::memcpy(slot.path, text.c_str(), text.size() + 1);
    slot.owner = ::getpid();
    slot.used.store(true, std::memory_order_release);
    return;
  }
}

void unregister_for_signals(const fs::path& dir) {
  const std::string text = dir.string();
  std::lock_guard guard(g_signal_slots_mutex);
  for (auto& slot : g_signal_slots) {
    if (slot.used.load(std::memory_order_relaxed) && slot.owner == ::getpid() &&
        text == slot.path) {
      slot.used.store(false, std::memory_order_release);
    }
  }
}

bool has_session_prefix(const fs::path& path) {
  return path.filename().string().starts_with(SESSION_PREFIX);
}

// Closes a descriptor on every path out of a scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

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

bool validate_pdf_candidate(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw AppSecurityError("The selected file does not exist.");
  const uintmax_t size = fs::file_size(path);
  if (size <= kMinFileBytes) throw AppSecurityError("The file is empty or invalid.");
  if (size > MAX_FILE_BYTES) {
    throw AppSecurityError("This PDF exceeds Paperwren's 500 MB safety limit.");
  }
  if (read_file_prefix(path, kHeaderWindow).find(kHeaderMark) == std::string::npos) {
    throw AppSecurityError("The selected file does not contain a valid PDF header.");
  }
  return true;
}

// The engine compares its libraries' page lists for every document the limits accept.
static_assert(static_cast<size_t>(MAX_PAGES) <= PAGE_LIST_CHECK_LIMIT);

bool validate_document_limits(const PDFBackend& backend) {
  // One parse gives the count and every size: each parse of a big document costs as much as
  // all the checks together, and a per-page parse would make the check quadratic. Past the limit
  // only the count is taken, since the page list of a million pages takes gigabytes to build.
  const auto [n, boxes] = backend.page_media_boxes(static_cast<size_t>(MAX_PAGES));
  if (n < 1) throw AppSecurityError("The PDF has no pages.");
  if (n > static_cast<size_t>(MAX_PAGES)) {
    throw AppSecurityError("The PDF has " + std::to_string(n) + " pages; the safety limit is " +
                           std::to_string(MAX_PAGES) + ".");
  }
  for (size_t i = 0; i < n; ++i) {
    // A box stored with its corners swapped is the same rectangle as the normalised one.
    const double width = boxes[i] ? std::abs(boxes[i]->width) : 0;
    const double height = boxes[i] ? std::abs(boxes[i]->height) : 0;
    const bool safe =
        width > 0 && height > 0 && width <= MAX_PAGE_POINTS && height <= MAX_PAGE_POINTS;
    if (!safe) {
      throw AppSecurityError("Page " + std::to_string(i + 1) +
                             " has unsafe or invalid dimensions.");
    }
  }
  return true;
}

std::string privacy_text() {
  return "Your documents stay on your computer.\n\n"
         "Paperwren does not upload PDFs, signatures, form values, passwords, or document "
         "contents to Orvik Labs or third-party services. Paperwren does not intentionally "
         "execute PDF JavaScript, launch embedded programs, or automatically open document "
         "links or attachments.";
}

std::string sha256_file(const std::string& path) {
  constexpr size_t kBlock = 1048576;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("Cannot open", path, errno);
  auto sha = QPDFCryptoProvider::getImpl();
  sha->SHA2_init(256);
  std::vector<char> block(kBlock);
  while (in.read(block.data(), kBlock) || in.gcount() > 0) {
    sha->SHA2_update(reinterpret_cast<const unsigned char*>(block.data()),
                     static_cast<size_t>(in.gcount()));
  }
  sha->SHA2_finalize();
  const std::string digest = sha->SHA2_digest();
  return to_hex(reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
}

std::string create_private_session_dir() {
  const fs::path dir = create_temp_dir(system_temp_dir(), SESSION_PREFIX);
  ::chmod(dir.c_str(), 0700);
  hold_session_lock(dir);
  install_session_signal_handlers();
  register_for_signals(dir);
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

std::string safe_work_copy(const std::string& source, const std::string& session_dir) {
  validate_pdf_candidate(source);
  const auto bytes = secure_random_bytes(8);
  const fs::path copy =
      fs::path(session_dir) / ("document_" + to_hex(bytes.data(), bytes.size()) + ".pdf");
  copy_file_with_metadata(source, copy);
  ::chmod(copy.c_str(), 0600);
  return copy.string();
}

ExportReport atomic_export(const std::string& source, const std::string& target,
                           const std::function<void(const std::string&)>& validator) {
  // Through a link the file it names is written, beside itself, and the link stays.
  const fs::path real = resolve_write_target(target);
  fs::create_directories(real.parent_path());
  ExportReport report;
  struct stat existing {};
  if (::lstat(real.c_str(), &existing) == 0) {
    refuse_unless_replaceable(existing, real, target, real != fs::absolute(target));
    report.other_links = existing.st_nlink > 1 ? existing.st_nlink - 1 : 0;
  }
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
