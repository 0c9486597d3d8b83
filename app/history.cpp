#include <algorithm>
#include <set>

#include "app/app.hpp"

namespace paperwren {

void App::checkpoint(const std::string& label) {
  if (!work || work->empty()) return;
  const std::string newest = undo_stack().empty() ? "" : undo_stack().back().path;
  history_->checkpoint(*work, label);
  // A checkpoint that could not be taken leaves no entry for the edit's mark move to join.
  last_checkpoint_ = undo_stack().empty() || undo_stack().back().path == newest
                         ? std::string()
                         : undo_stack().back().path;
  forget_unheld_mark_moves();
}

void App::remember_mark_move(MarkMove move) {
  if (!last_checkpoint_.empty()) mark_moves_[last_checkpoint_] = std::move(move);
}

// A mark that followed its page through a rotation or a deletion must move back when that edit is
// undone, or it would be burned into another page; all other marks stay as they are.
std::optional<std::string> App::restore(bool undoing) {
  if (!work) return std::nullopt;
  const auto& from = undoing ? undo_stack() : redo_stack();
  if (from.empty()) return std::nullopt;
  const std::string restored = from.back().path;
  // A failed restore throws here, before anything of the window changes: the histories and the
  // work copy are kept as they were by the history itself.
  const auto label = undoing ? history_->undo(*work) : history_->redo(*work);
  if (const auto it = mark_moves_.find(restored); it != mark_moves_.end()) {
    const MarkMove move = std::move(it->second);
    mark_moves_.erase(it);
    undoing ? redactions.undo(move) : redactions.redo(move);
    const auto& to = undoing ? redo_stack() : undo_stack();
    mark_moves_[to.back().path] = move;
  }
  forget_unheld_mark_moves();

  const int count = backend.open(*work);
  page = std::clamp(page, 0, std::max(count - 1, 0));
  dirty = true;
  render_all();
  return label;
}

void App::forget_unheld_mark_moves() {
  std::set<std::string> held;
  for (const auto* stack : {&undo_stack(), &redo_stack()}) {
    for (const auto& entry : *stack) held.insert(entry.path);
  }
  std::erase_if(mark_moves_, [&](const auto& item) { return !held.count(item.first); });
}

void App::undo() {
  const auto label = restore(true);
  status.configure({{"-text", label ? "Undid: " + *label : "Nothing to undo."}});
}

void App::redo() {
  const auto label = restore(false);
  status.configure({{"-text", label ? "Redid: " + *label : "Nothing to redo."}});
}

}  // namespace paperwren
