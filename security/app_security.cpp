#include "security/app_security.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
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
  const fs::path lock = dir / kLockName;
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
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

// True when some running instance holds the directory's lock.
bool session_in_use(const fs::path& dir) {
  int fd = ::open((dir / kLockName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return busy;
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
  return dir.string();
}

void cleanup_session_dir(const std::string& path) noexcept {
  if (path.empty()) return;
  try {
    std::error_code ec;
    const fs::path dir(path);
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
        const auto modified = fs::last_write_time(entry, entry_ec);
        if (entry_ec || modified >= cutoff || session_in_use(entry)) continue;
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
