#pragma once

namespace paperwren {

// Removes this user's session directories of earlier runs: one whose lock is free (its owner is
// gone) whatever its age, one without a lock file once idle for more than `max_age_hours`; one
// whose lock a running instance holds is kept. Only a real directory (not a link) that this user
// owns and that grants no access to group or others counts; anything else named like a session
// is left alone. The tree goes through descriptors, never by path. Never throws.
void cleanup_stale_sessions(double max_age_hours = 24) noexcept;

}  // namespace paperwren
