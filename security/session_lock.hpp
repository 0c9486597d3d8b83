#pragma once

#include "platform/files.hpp"

namespace paperwren {

// The lock a running instance holds on its session directory: a file in it, locked with flock
// for as long as the directory is in use, so that no other instance's clean-up removes it.

// Takes the lock of `dir` for this process; without it the directory is judged by its age.
void hold_session_lock(const fs::path& dir);
// Lets go of the lock of `dir`, if this process holds it.
void release_session_lock(const fs::path& dir);

// Who may still be using a session directory.
enum class SessionOwner { running, gone, unknown };
// Asks the lock of the session directory open at `dir_fd`.
SessionOwner session_owner(int dir_fd);

}  // namespace paperwren
