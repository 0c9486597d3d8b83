#pragma once

namespace paperwren {

// Removing a tree that someone else may be changing while it goes. Every step works on a
// descriptor of a directory already opened without following links (openat with O_NOFOLLOW and
// O_DIRECTORY, fstatat with AT_SYMLINK_NOFOLLOW, unlinkat), never on a path looked up again: a
// folder swapped for a link half-way is removed as a link, and nothing it points at is touched.
// Both functions use system calls only and allocate nothing, so a signal handler may call them;
// they go on past entries that cannot be removed and never fail. Trees deeper than
// MAX_REMOVAL_DEPTH levels below the starting directory keep their deepest part.

inline constexpr int MAX_REMOVAL_DEPTH = 16;

// Removes everything inside the directory open at `dir_fd`; the directory itself stays.
void remove_directory_contents(int dir_fd) noexcept;

// Removes the entry `name` of the directory open at `parent_fd`: a directory with everything in
// it, anything else (a link included) by itself.
void remove_entry_at(int parent_fd, const char* name) noexcept;

}  // namespace paperwren
