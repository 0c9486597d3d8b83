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
  if (!last_checkpoint_.empty()) text_states_[last_checkpoint_] = text_objects;
  forget_unheld_mark_moves();
}

void App::remember_mark_move(MarkMove move) {
  if (!last_checkpoint_.empty()) mark_moves_[last_checkpoint_] = std::move(move);
}

void App::discard_checkpoint() {
  if (last_checkpoint_.empty()) return;
  history_->discard(last_checkpoint_);
  last_checkpoint_.clear();
  forget_unheld_mark_moves();
}

// A mark that followed its page through a rotation or a deletion must move back when that edit is
// undone, or it would be burned into another page; all other marks stay as they are.
std::optional<std::string> App::restore(bool undoing) {
  if (!work) return std::nullopt;
  const auto& from = undoing ? undo_stack() : redo_stack();
  if (from.empty()) return std::nullopt;
  const std::string restored = from.back().path;
  std::vector<TextObject> current = text_objects;
  // A failed restore throws here, before anything of the window changes: the histories and the
  // work copy are kept as they were by the history itself.
  const auto label = undoing ? history_->undo(*work) : history_->redo(*work);
  // The text records come back as they stood in the restored state, so a double-click finds the
  // boxes the page now shows.
  if (const auto it = text_states_.find(restored); it != text_states_.end()) {
    text_objects = std::move(it->second);
    text_states_.erase(it);
  }
  text_states_[(undoing ? redo_stack() : undo_stack()).back().path] = std::move(current);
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
  std::erase_if(text_states_, [&](const auto& item) { return !held.count(item.first); });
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
