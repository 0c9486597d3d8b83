/*
 * Keeps undo and redo as stacks of snapshot files in the session folder, each a full copy of the
 * work file paired with a label. checkpoint snapshots the work file, trims the oldest snapshots
 * beyond the limit and clears redo. undo and redo both go through restore, which snapshots the
 * current work onto the other stack, then renames the top snapshot over the work file. Errors when
 * removing snapshot files are ignored.
 */
#include "app/model/undo_history.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/files.hpp"

namespace paperwren {

namespace {

void remove_quietly(const std::string& path) noexcept {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

UndoHistory::UndoHistory(std::string session_dir, size_t limit)
    : session_dir_(std::move(session_dir)), limit_(limit) {}

UndoHistory::~UndoHistory() = default;

// "undo_007_4242.pdf": created exclusively, so a held snapshot is never overwritten.
std::string UndoHistory::new_snapshot(const char* kind, const std::string& work) {
  // A name already taken (EEXIST) moves on to the next number; any other failure to open is
  // thrown.
  for (;;) {
    char name[64];
    std::snprintf(name, sizeof name, "%s_%03u_%d.pdf", kind, next_number_++,
                  static_cast<int>(::getpid()));
    const fs::path path = fs::path(session_dir_) / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw FileError("Cannot create snapshot", path, errno);
    }
    ::close(fd);
    try {
      copy_file_with_metadata(work, path);
    } catch (...) {
      // A half-copied snapshot is deleted before the error goes on.
      remove_quietly(path);
      throw;
    }
    return path.string();
  }
}

void UndoHistory::checkpoint(const std::string& work, const std::string& label) noexcept {
  try {
    std::string snapshot = new_snapshot("undo", work);
    undo_.push_back({std::move(snapshot), label});
    while (undo_.size() > limit_) {
      remove_quietly(undo_.front().path);
      undo_.erase(undo_.begin());
    }
    // A new change leaves the redo entries unreachable, so their files are removed.
    drop(redo_);
  } catch (...) {
  }
}

std::optional<std::string> UndoHistory::restore(std::vector<UndoEntry>& from,
                                                std::vector<UndoEntry>& to, const char* kind,
                                                const std::string& work) {
  if (from.empty()) return std::nullopt;
  // The current content is saved first; if the rename fails, only this snapshot is removed.
  const std::string kept = new_snapshot(kind, work);
  try {
    // The snapshot itself moves over the work copy in one rename: the work copy is either the
    // old content or the restored one, and the restored file has no owner left to delete.
    replace_file(from.back().path, work);
  } catch (...) {
    remove_quietly(kept);
    throw;
  }
  std::string label = from.back().label;
  from.pop_back();
  to.push_back({kept, label});
  return label;
}

std::optional<std::string> UndoHistory::undo(const std::string& work) {
  return restore(undo_, redo_, "redo", work);
}

std::optional<std::string> UndoHistory::redo(const std::string& work) {
  return restore(redo_, undo_, "undo", work);
}

void UndoHistory::drop(std::vector<UndoEntry>& entries) noexcept {
  for (const auto& entry : entries) remove_quietly(entry.path);
  entries.clear();
}

void UndoHistory::discard(const std::string& snapshot) noexcept {
  // Only the newest undo entry can be discarded, and only by its own path; any other path is
  // ignored.
  if (undo_.empty() || undo_.back().path != snapshot) return;
  remove_quietly(snapshot);
  undo_.pop_back();
}

void UndoHistory::clear() noexcept {
  drop(undo_);
  drop(redo_);
}

}  // namespace paperwren
