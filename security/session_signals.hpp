#pragma once

#include "platform/files.hpp"

namespace paperwren {

// Removing this process's session directories when a terminating signal ends it.

// A logout or a closed terminal ends the program with a signal; the unredacted snapshots in its
// session directory must not outlive it. Installs, once, the handler for SIGTERM, SIGHUP and
// SIGINT where they still have their default action; one ignored when the program started
// (nohup) stays ignored, and a handler someone else installed is left alone.
void install_session_signal_handlers();

// Hands `dir` to the handler, which removes it before the process ends. The handler may not
// allocate, so it holds SESSION_SIGNAL_SLOTS directories at the most: false, and nothing
// registered, when all are taken (or the path is too long for a slot).
inline constexpr size_t SESSION_SIGNAL_SLOTS = 8;
[[nodiscard]] bool register_for_signals(const fs::path& dir);
// Takes `dir` back from the handler, freeing its slot.
void unregister_for_signals(const fs::path& dir);

}  // namespace paperwren
