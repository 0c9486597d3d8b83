#include <algorithm>

#include "app/app.hpp"

namespace paperwren {

void App::checkpoint(const std::string& label) {
  if (!work || work->empty()) return;
  history_->checkpoint(*work, label);
}

// A failed restore throws before anything of the window changes: the histories and the work
// copy are kept as they were by the history itself.
void App::undo() {
  const auto label = work ? history_->undo(*work) : std::nullopt;
  if (!label) {
    status.configure({{"-text", "Nothing to undo."}});
    return;
  }
  after_restore("Undid: " + *label);
}

void App::redo() {
  const auto label = work ? history_->redo(*work) : std::nullopt;
  if (!label) {
    status.configure({{"-text", "Nothing to redo."}});
    return;
  }
  after_restore("Redid: " + *label);
}

void App::after_restore(const std::string& report) {
  const int count = backend.open(*work);
  page = std::clamp(page, 0, std::max(count - 1, 0));
  dirty = true;
  render_all();
  status.configure({{"-text", report}});
}

}  // namespace paperwren
