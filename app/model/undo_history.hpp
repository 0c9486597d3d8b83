#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/model/defaults.hpp"

namespace paperwren {

// A whole-file snapshot and the label of the edit it stands for.
struct UndoEntry {
  std::string path;
  std::string label;
};

// Undo and redo over whole-file snapshots of the work copy, kept in the session directory.
// Every snapshot file belongs to exactly one held entry; files that no entry holds any more are
// deleted, so the directory holds the work copy plus the held snapshots.
class UndoHistory {
 public:
  static constexpr size_t DEFAULT_LIMIT = defaults::HISTORY_LIMIT;

  explicit UndoHistory(std::string session_dir, size_t limit = DEFAULT_LIMIT);
  ~UndoHistory();
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;

  // Snapshots `work` before an edit. Never throws: when the snapshot cannot be taken the edit
  // goes on without it and both histories stay as they were.
  void checkpoint(const std::string& work, const std::string& label = "Edit") noexcept;

  // Puts the newest undo snapshot back over `work`, keeping the current content for Redo.
  // Returns the undone edit's label, or nothing when there is nothing to undo. A failure throws
  // and leaves both histories and `work` as they were.
  std::optional<std::string> undo(const std::string& work);
  std::optional<std::string> redo(const std::string& work);

  // Takes back the newest checkpoint, when it is still the newest undo entry, for an edit that
  // then changed nothing. The redo history it emptied stays empty.
  void discard(const std::string& snapshot) noexcept;

  // Drops both histories and their snapshot files.
  void clear() noexcept;

  const std::vector<UndoEntry>& undo_stack() const { return undo_; }
  const std::vector<UndoEntry>& redo_stack() const { return redo_; }
  size_t limit() const { return limit_; }

 private:
  std::string new_snapshot(const char* kind, const std::string& work);
  std::optional<std::string> restore(std::vector<UndoEntry>& from, std::vector<UndoEntry>& to,
                                     const char* kind, const std::string& work);
  static void drop(std::vector<UndoEntry>& entries) noexcept;

  std::string session_dir_;
  size_t limit_;
  unsigned next_number_ = 0;
  std::vector<UndoEntry> undo_;
  std::vector<UndoEntry> redo_;
};

}  // namespace paperwren
