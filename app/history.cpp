#include <algorithm>

#include "app/app.hpp"

namespace paperwren {

void App::checkpoint(const std::string& label) { session_.checkpoint(label); }

void App::remember_mark_move(MarkMove move) { session_.remember_mark_move(std::move(move)); }

void App::discard_checkpoint() { session_.discard_checkpoint(); }

void App::undo() {
  std::optional<EditSession::Restored> restored;
  try {
    restored = session_.undo();
  } catch (const std::exception& error) {
    // The session changed nothing; the user hears why.
    set_status("Could not undo: " + naming_user_file(error.what(), path.value_or("")));
    return;
  }
  if (restored) show_restored(restored->page_count);
  status_.configure({{"-text", restored ? "Undid: " + restored->label : "Nothing to undo."}});
}

void App::redo() {
  std::optional<EditSession::Restored> restored;
  try {
    restored = session_.redo();
  } catch (const std::exception& error) {
    set_status("Could not redo: " + naming_user_file(error.what(), path.value_or("")));
    return;
  }
  if (restored) show_restored(restored->page_count);
  status_.configure({{"-text", restored ? "Redid: " + restored->label : "Nothing to redo."}});
}

void App::show_restored(int page_count) {
  view_.clamp_to(page_count);
  render_all();
}

}  // namespace paperwren
