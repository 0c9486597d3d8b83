#pragma once

// The security services the window and the tools use, each in a file of its own: the input
// checks, the privacy text, file digests, the session directory (its lock and signal handler in
// files of their own), the sweep of stale sessions, the work copy and the export.
#include "security/atomic_export.hpp"
#include "security/input_checks.hpp"
#include "security/privacy_text.hpp"
#include "security/session_dir.hpp"
#include "security/sha256.hpp"
#include "security/stale_sessions.hpp"
#include "security/work_copy.hpp"
