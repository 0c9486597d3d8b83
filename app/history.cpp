/*
 * Runs edits and undo/redo against the session and redraws what they changed. step_history and
 * edit_document call the session first, then show_change, which picks from the change's kind how
 * much of the page view and thumbnails to redraw. A failed undo or redo returns before any redraw;
 * a failed edit may redraw the whole document, then rethrows to its caller.
 */
#include <algorithm>

#include "app/app.hpp"

namespace paperwren {

void App::checkpoint(const std::string& label) { session_.checkpoint(label); }

void App::step_history(bool undoing) {
  std::optional<EditSession::Restored> restored;
  try {
    restored = undoing ? session_.undo() : session_.redo();
  } catch (const std::exception& error) {
    // The session changed nothing; the user hears why.
    set_status(std::string(undoing ? "Could not undo: " : "Could not redo: ") +
               naming_user_file(error.what(), session_.path().value_or("")));
    return;
  }
  if (restored) show_restored(restored->page_count);
  if (!restored) {
    set_status(undoing ? "Nothing to undo." : "Nothing to redo.");
  } else {
    set_status((undoing ? "Undid: " : "Redid: ") + restored->label);
  }
}

void App::show_restored(int page_count) {
  // The restored file may have fewer pages: viewing page 6 when undo leaves 5 moves the view to
  // the last page before drawing.
  view_.clamp_to(page_count);
  show_change(PageChange::document());
}

bool App::edit_document(const DocumentEdit& edit) {
  if (edit.rewrites_file && !confirm_edit()) return false;
  // An empty allowed function means the edit needs no such check.
  if (edit.allowed && !edit.allowed()) return false;
  try {
    EditOutcome outcome = edit.run(session_);
    show_change(outcome.change, std::move(outcome.image), outcome.scale);
  } catch (...) {
    if (edit.failure_redraws) {
      // A work copy the edit broke may not draw either: the caller hears of the edit's failure.
      try {
        show_change(PageChange::document());
      } catch (const std::exception&) {
      }
    }
    // The original error is rethrown; a failed redraw above is swallowed so it cannot replace it.
    throw;
  }
  return true;
}

void App::show_change(const PageChange& change, std::optional<RasterImage> image, double scale) {
  using Kind = PageChange::Kind;
  switch (change.kind) {
    case Kind::flattened:
      // A flattened page that comes with its image is shown at that image's scale; without one it
      // is redrawn like a drawn change.
      if (image) {
        show_page_image(std::move(*image), scale);
        render_thumb(change.page);
        return;
      }
      [[fallthrough]];
    case Kind::drawn:
      render();
      render_thumb(change.page);
      return;
    case Kind::marked:
      // Pending marks are drawn over the page, never into it or its thumbnail.
      render();
      return;
    case Kind::removed:
    case Kind::inserted:
      // Page count changed, so the view is clamped before every page and thumbnail is redrawn.
      view_.clamp_to(session_.backend().page_count());
      render_all();
      return;
    case Kind::document:
    case Kind::turned:
      render_all();
      return;
  }
}

double App::drawing_scale(int index) {
  // The page on screen uses its rendered scale; any other page uses the view's scale for it.
  return shown_page_ == index ? render_scale() : view_scale(index);
}

}  // namespace paperwren
