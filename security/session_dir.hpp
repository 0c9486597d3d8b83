#pragma once

#include <string>

namespace paperwren {

inline constexpr const char* SESSION_PREFIX = "Orvik_Paperwren_";

// Makes this run's private session directory (0700) and holds its lock until
// cleanup_session_dir, so that no other instance's clean-up removes it. SIGTERM, SIGHUP and
// SIGINT (where they still have their default action) remove it before the process ends, for
// the first SESSION_SIGNAL_SLOTS directories a process holds at once; a later one that a signal
// leaves behind goes at the next start's cleanup_stale_sessions, its lock having ended with the
// process.
std::string create_private_session_dir();

// Removes a session directory with everything in it, through descriptors (a link in its place,
// or below it, is not followed); never throws.
void cleanup_session_dir(const std::string& path) noexcept;

}  // namespace paperwren
