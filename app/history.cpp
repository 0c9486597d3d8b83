#include <algorithm>
#include <set>

#include "app/app.hpp"

namespace paperwren {

void App::checkpoint(const std::string& label) {
  if (!work || work->empty()) return;
  const size_t before = undo_stack().size();
  const std::string newest_before = before ? undo_stack().back().path : "";
  history_->checkpoint(*work, label);
  if (!undo_stack().empty() && undo_stack().back().path != newest_before) {
    held_memory_[undo_stack().back().path] = {redactions, text_objects};
  }
  forget_unheld_memory();
}

// Marks and text records go back with the file they were made on: a mark that followed its page
// through a rotation or a deletion must not stay moved once that edit is undone, or it would be
// burned into another page.
std::optional<std::string> App::restore(bool undoing) {
  if (!work) return std::nullopt;
  const auto& from = undoing ? undo_stack() : redo_stack();
  if (from.empty()) return std::nullopt;
  const std::string restored = from.back().path;
  HeldMemory leaving{redactions, text_objects};
  // A failed restore throws here, before anything of the window changes: the histories and the
  // work copy are kept as they were by the history itself.
  const auto label = undoing ? history_->undo(*work) : history_->redo(*work);
  const auto& to = undoing ? redo_stack() : undo_stack();
  held_memory_[to.back().path] = std::move(leaving);
  if (const auto it = held_memory_.find(restored); it != held_memory_.end()) {
    redactions = std::move(it->second.redactions);
    text_objects = std::move(it->second.text_objects);
  }
  forget_unheld_memory();

  const int count = backend.open(*work);
  page = std::clamp(page, 0, std::max(count - 1, 0));
  dirty = true;
  render_all();
  return label;
}

void App::forget_unheld_memory() {
  std::set<std::string> held;
  for (const auto* stack : {&undo_stack(), &redo_stack()}) {
    for (const auto& entry : *stack) held.insert(entry.path);
  }
  std::erase_if(held_memory_, [&](const auto& item) { return !held.count(item.first); });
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
