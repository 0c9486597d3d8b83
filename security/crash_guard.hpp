#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <string>

namespace paperwren {

inline constexpr const char* CRASH_DEFAULT_VERSION = "1.3.0";

// What the hook records of an error that escaped the program.
struct CrashReport {
  std::string exception_type;  // the error type's own short name
  std::string exception;       // its message
  std::string traceback;       // the calls that led to it, innermost last, then type and message
};

// Shows the crash box; replaceable so that tests and the window decide how it appears.
using CrashBox = std::function<void(const std::string& title, const std::string& text)>;
void set_crash_box(CrashBox box);

// Makes the crash hook the process's handler of errors that nothing else handles (std::terminate),
// bound to `app_version`. The previous handler is neither kept nor called.
void install_crash_guard(const std::string& app_version = CRASH_DEFAULT_VERSION);

// Writes the crash log and shows the box; the caller ends the process with status 1.
void hook(const std::string& app_version, const CrashReport& report);

// Describes an exception in flight (or `error`), with the stack of the current thread.
CrashReport describe_exception(std::exception_ptr error);

// The JSON text of one crash record (ordered keys, two-space indent, ASCII with \u escapes).
std::string crash_record_json(const std::string& app_version, const CrashReport& report,
                              const std::string& time);

// The crash-log folder, created when missing: LOCALAPPDATA (or home) / Orvik Labs / Paperwren /
// Logs. A link in place of one of the three folders is not followed: that fails as a folder that
// cannot be made.
std::filesystem::path _log_dir();

}  // namespace paperwren
