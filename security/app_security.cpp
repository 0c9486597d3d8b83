#include "security/app_security.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <qpdf/QPDFCryptoProvider.hh>
#include <string_view>
#include <vector>

#include "backend/pdf_backend.hpp"
#include "platform/files.hpp"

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

SessionOwner session_owner(const fs::path& dir) {
  int fd = ::open((dir / kLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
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

// The layout of one record of getdents64, which the C library does not declare.
struct KernelDirent {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[];
};

// Removes what the directory `fd` holds with system calls only (safe inside a signal handler).
// Passes are repeated while they remove something: a listing read while entries go may skip some.
void remove_entries_in_handler(int fd, int depth) {
  constexpr int kMaxDepth = 6;
  constexpr int kMaxPasses = 8;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    bool removed = false;
    ::lseek(fd, 0, SEEK_SET);
    alignas(8) char buffer[2048];
    for (;;) {
      const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const KernelDirent*>(buffer + at);
        at += entry->reclen;
        const char* name = entry->name;
        const bool dots = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
        if (dots) continue;
        if (::unlinkat(fd, name, 0) == 0) {
          removed = true;
          continue;
        }
        if (depth >= kMaxDepth) continue;
        const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        remove_entries_in_handler(sub, depth + 1);
        ::close(sub);
        if (::unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
      }
    }
    if (!removed) return;
  }
}

const int kCleanupSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void remove_sessions_and_end(int signal_number) {
  const pid_t self = ::getpid();
  for (auto& slot : g_signal_slots) {
    if (!slot.used.load(std::memory_order_acquire) || slot.owner != self) continue;
    const int fd = ::open(slot.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    remove_entries_in_handler(fd, 0);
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
    std::error_code ec;
    const fs::path dir(path);
    unregister_for_signals(dir);
    if (fs::exists(dir, ec) && fs::is_directory(dir, ec) && has_session_prefix(dir)) {
      remove_tree_best_effort(dir);
    }
    release_session_lock(dir);
  } catch (...) {
  }
}

void cleanup_stale_sessions(double max_age_hours) noexcept {
  try {
    const auto cutoff = fs::file_time_type::clock::now() -
                        std::chrono::duration_cast<fs::file_time_type::duration>(
                            std::chrono::duration<double, std::ratio<3600>>(max_age_hours));
    std::error_code ec;
    for (fs::directory_iterator it(system_temp_dir(), ec), end; !ec && it != end;
         it.increment(ec)) {
      try {
        const fs::path& entry = it->path();
        std::error_code entry_ec;
        if (!has_session_prefix(entry) || !fs::is_directory(fs::symlink_status(entry, entry_ec))) {
          continue;
        }
        // A directory whose owner is gone holds an unredacted snapshot nobody will ever undo
        // to: it goes whatever its age. One whose owner is running is never taken from it.
        const SessionOwner owner = session_owner(entry);
        if (owner == SessionOwner::running) continue;
        if (owner == SessionOwner::unknown) {
          const auto modified = fs::last_write_time(entry, entry_ec);
          if (entry_ec || modified >= cutoff) continue;
        }
        remove_tree_best_effort(entry);
      } catch (...) {
      }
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

void atomic_export(const std::string& source, const std::string& target,
                   const std::function<void(const std::string&)>& validator) {
  // Through a link the file it names is written, beside itself, and the link stays.
  const fs::path real = resolve_write_target(target);
  fs::create_directories(real.parent_path());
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
}

}  // namespace paperwren
