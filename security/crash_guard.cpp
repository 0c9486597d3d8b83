#include "security/crash_guard.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <typeinfo>

namespace paperwren {

namespace {

constexpr size_t MESSAGE_LIMIT = 2000;
constexpr size_t TRACEBACK_LIMIT = 20000;
constexpr int MAX_FRAMES = 128;
constexpr const char* BOX_TITLE = "Paperwren Error";
constexpr const char* BOX_TEXT =
    "Paperwren encountered an unexpected error.\n\n"
    "A local diagnostic log was created without document contents or passwords.";

std::mutex g_mutex;
CrashBox g_box;
std::string g_version = CRASH_DEFAULT_VERSION;

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                             std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// "paperwren::AppSecurityError" -> "AppSecurityError"; template arguments are kept whole.
std::string short_name(const std::string& qualified) {
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < qualified.size(); ++i) {
    const char ch = qualified[i];
    if (ch == '<') ++depth;
    if (ch == '>') --depth;
    if (depth == 0 && ch == ':' && i + 1 < qualified.size() && qualified[i + 1] == ':') {
      start = i + 2;
    }
  }
  return qualified.substr(start);
}

// The calls of the current thread, outermost first and innermost last, one per line.
std::string stack_text() {
  void* frames[MAX_FRAMES];
  const int n = ::backtrace(frames, MAX_FRAMES);
  std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, n), std::free);
  std::ostringstream out;
  out << "Traceback (most recent call last):\n";
  for (int i = n - 1; i >= 0; --i) {
    std::string line = symbols ? symbols.get()[i] : "?";
    // backtrace_symbols gives "module(mangled+offset) [address]": demangle the function name.
    const auto open = line.find('(');
    const auto plus = line.find('+', open);
    if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
      line = line.substr(0, open + 1) + demangle(line.substr(open + 1, plus - open - 1).c_str()) +
             line.substr(plus);
    }
    out << "  " << line << "\n";
  }
  return out.str();
}

// Cuts `text` to its first `limit` characters (UTF-8 code points, not bytes).
std::string first_chars(const std::string& text, size_t limit) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == limit) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

std::string local_time(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (!::localtime_r(&now, &tm)) throw std::runtime_error("The clock cannot be read.");
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

std::string home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  throw std::runtime_error("The home directory cannot be found.");
}

[[noreturn]] void on_terminate() {
  std::string version;
  {
    std::lock_guard guard(g_mutex);
    version = g_version;
  }
  try {
    hook(version, describe_exception(std::current_exception()));
  } catch (...) {
  }
  std::_Exit(1);
}

}  // namespace

void set_crash_box(CrashBox box) {
  std::lock_guard guard(g_mutex);
  g_box = std::move(box);
}

void install_crash_guard(const std::string& app_version) {
  {
    std::lock_guard guard(g_mutex);
    g_version = app_version;
  }
  std::set_terminate(on_terminate);
}

CrashReport describe_exception(std::exception_ptr error) {
  CrashReport report;
  std::string type = "unknown";
  try {
    if (error) std::rethrow_exception(error);
    report.exception = "std::terminate called without an active exception";
    type = "terminate";
  } catch (const std::exception& e) {
    type = demangle(typeid(e).name());
    report.exception = e.what();
  } catch (...) {
    if (const std::type_info* t = abi::__cxa_current_exception_type()) type = demangle(t->name());
  }
  report.exception_type = short_name(type);
  report.traceback = stack_text() + report.exception_type + ": " + report.exception;
  return report;
}

std::string crash_record_json(const std::string& app_version, const CrashReport& report,
                              const std::string& time) {
  nlohmann::ordered_json record;
  record["product"] = "Paperwren";
  record["version"] = app_version;
  record["time"] = time;
  record["exception_type"] = report.exception_type;
  record["exception"] = first_chars(report.exception, MESSAGE_LIMIT);
  record["traceback"] = first_chars(report.traceback, TRACEBACK_LIMIT);
  return record.dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

[[noreturn]] void folder_error(const std::filesystem::path& dir, int error_number) {
  throw std::filesystem::filesystem_error("Cannot create the crash-log folder", dir,
                                          std::error_code(error_number, std::generic_category()));
}

// Opens the crash-log folder, creating its parts when missing, and sets `path` to it. The base
// may be a link (a home folder on another disk); the program's own three folders are made and
// opened one inside the other through descriptors, never following a link: a link planted in
// place of one of them is refused, so the log never lands wherever it points.
int open_log_folder(std::filesystem::path& path) {
  const char* local = std::getenv("LOCALAPPDATA");
  path = local && *local ? std::filesystem::path(local) : std::filesystem::path(home_dir());
  std::filesystem::create_directories(path);
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) folder_error(path, errno);
  for (const char* part : {"Orvik Labs", "Paperwren", "Logs"}) {
    path /= part;
    if (::mkdirat(fd, part, 0700) != 0 && errno != EEXIST) {
      const int error = errno;
      ::close(fd);
      folder_error(path, error);
    }
    const int sub = ::openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    ::close(fd);
    if (sub < 0) folder_error(path, error);
    fd = sub;
    // The program's own folders are owner-only, also when an earlier version made them wider:
    // a crash report names the files that were open.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0700) ::fchmod(fd, 0700);
  }
  return fd;
}

}  // namespace

std::filesystem::path _log_dir() {
  std::filesystem::path path;
  ::close(open_log_folder(path));
  return path;
}

namespace {

// Opens the log `crash-<stamp>.log` in the folder open at `dir_fd`, owner-only, replacing an
// earlier log of that name (two crashes in one second). A link, pipe or socket at that name was
// planted there: it is neither written through nor allowed to swallow the log, which takes the
// next free name "crash-<stamp>-2.log", "-3" and so on. A folder of that name, or any other
// failure, gives -1.
int open_log_file(int dir_fd, const std::string& stamp) {
  constexpr int MAX_NAMES = 100;
  const std::string name = "crash-" + stamp + ".log";
  // Looked at before it is opened: opening a device node can act on the device.
  struct stat there {};
  const bool special = ::fstatat(dir_fd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                       !S_ISREG(there.st_mode) && !S_ISDIR(there.st_mode);
  const int fd = special ? -1
                         : ::openat(dir_fd, name.c_str(),
                                    O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      if (::ftruncate(fd, 0) == 0) return fd;
      ::close(fd);
      return -1;
    }
    ::close(fd);
  } else if (!special && errno != ELOOP && errno != ENXIO && errno != EOPNOTSUPP) {
    return -1;
  }
  for (int n = 2; n <= MAX_NAMES; ++n) {
    const std::string other = "crash-" + stamp + "-" + std::to_string(n) + ".log";
    const int next =
        ::openat(dir_fd, other.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (next >= 0 || errno != EEXIST) return next;
  }
  return -1;
}

// Writes `text` to the log and closes it. Failures are left to the caller's silence.
void write_log(int fd, const std::string& text) {
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace

void hook(const std::string& app_version, const CrashReport& report) {
  const std::string stamp = local_time("%Y%m%d-%H%M%S");
  std::filesystem::path folder;
  const int folder_fd = open_log_folder(folder);
  std::string record;
  try {
    record = crash_record_json(app_version, report, local_time("%Y-%m-%dT%H:%M:%S"));
  } catch (...) {
    ::close(folder_fd);
    throw;
  }
  write_log(open_log_file(folder_fd, stamp), record);
  ::close(folder_fd);
  CrashBox box;
  {
    std::lock_guard guard(g_mutex);
    box = g_box;
  }
  try {
    if (box) box(BOX_TITLE, BOX_TEXT);
  } catch (...) {
  }
}

}  // namespace paperwren
