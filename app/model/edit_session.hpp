#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/model/page_change.hpp"
#include "app/model/redaction_marks.hpp"
#include "app/model/undo_history.hpp"
#include "backend/page_marks.hpp"
#include "backend/pdf_backend.hpp"
#include "platform/color.hpp"
#include "platform/renderer/renderer.hpp"
#include "security/app_security.hpp"

namespace paperwren {

// A text box placed since the program started.
struct TextObject {
  int page = 0;
  double x = 0, y = 0, w = 0, h = 0;
  std::string text;
  double size = 0;
  // The font and colour the box was placed in, so that an edit writes in the same.
  std::string font_family = "Helvetica";
  RgbColor color;
  // The content of the page drawing that shows the box now, so that an edit takes it off the
  // page; empty when nothing was drawn.
  std::string drawing = {};
};

// The records follow an edit's pages: those of a turned page turn with it (measured on the page
// as shown before the turn), those of a removed page go and later pages' records move down by
// one, and an inserted page moves later pages' records up by one.
void follow(std::vector<TextObject>& records, const PageChange& change);

// One document being edited, without a display: the engine, the user's file and its private work
// copy, the undo history with the pending redaction marks and text records that travel with its
// snapshots, and the renderer's reading of the work copy as it stands.
// A failed open, undo or redo changes nothing; a failed edit keeps its snapshot, so Undo takes
// back whatever part of it was written.
class EditSession {
 public:
  // Work copies and snapshots go into `session_dir`, which the caller creates and removes.
  explicit EditSession(std::string session_dir, size_t history_limit = UndoHistory::DEFAULT_LIMIT);
  EditSession(const EditSession&) = delete;
  EditSession& operator=(const EditSession&) = delete;

  // The scale at which the first page will be shown, for its size as shown.
  using FirstPageScale = std::function<double(const DisplaySize&)>;

  // Takes the PDF at `source` as the open document: the candidate check, a private work copy,
  // the engine's opening and the document limits. Then the previous work copy is deleted and
  // the history, marks and records start empty. Throws on any failure, leaving the previous
  // document as it was. Returns the page count.
  // With `first_page_scale`, page 0 is drawn at that scale on a worker while the document is
  // checked, and waits for take_first_page (the checks of a long document take as long as the
  // drawing; the image is never handed out for a document they refuse or rewrite). The open
  // waits for the drawing only until the render time limit, counted from its start, has passed.
  int open(const std::string& source, const FirstPageScale& first_page_scale = {});
  // Page `index` drawn at `scale` during the open, once; none for another page or scale. Throws
  // RenderTimeout, once, when page 0's drawing ran out of the open's time limit.
  std::optional<RasterImage> take_first_page(int index, double scale);
  // The open's reading of the document in the object library, which the open does not free:
  // freeing a long document's reading takes a third as long as making it, and need not come
  // before the first page is shown. Empty when the open kept none. release_open_reading frees
  // it on a worker; one left alone goes with the next open or the session.
  std::shared_ptr<void> take_open_reading() { return std::move(open_reading_); }
  void release_open_reading();

  // Writes the work copy over the user's file, through a checked copy beside it.
  ExportReport save();
  // Writes the work copy to `target` as save() does; only once it is written does `target`
  // become the user's file. A failure leaves the user's file and `path` as they were.
  ExportReport save_to(const std::string& target);
  // The check a copy passes before it replaces the user's file.
  static void validate_saved(const std::string& file);
  // Copies `source` to `target` through a checked copy beside it: the candidate check and
  // validate_saved pass before `target` is replaced. Throws, leaving `target` as it was.
  static ExportReport write_checked_copy(const std::string& source, const std::string& target);

  // A signed document asks once, before its first edit, whether to go on: any rewrite
  // invalidates the signature. The question itself belongs to the window. The form is read at
  // the first edit, not at open, so opening a long document pays nothing for it.
  bool needs_edit_confirmation();
  void edit_confirmed() { signed_unconfirmed_ = false; }

  // One undoable edit of the work copy named `label`: a snapshot, then `edit` (the engine's
  // calls), which reports what it changed; the marks and records of the pages it moved follow
  // them and the document is unsaved. Returns the edit's report. An edit that throws leaves its
  // snapshot and the marks as they were.
  PageChange apply(const std::string& label, const std::function<PageChange()>& edit);
  // A pending redaction mark on `page`: not an edit of the file, but unsaved work.
  PageChange mark_redaction(int page, const PageRect& rect);

  // The steps of apply, for callers that edit the work copy themselves.
  void checkpoint(const std::string& label = "Edit");
  // Takes back the checkpoint just taken, for an edit that failed before it changed anything.
  void discard_checkpoint();

  // Puts the previous (next) state back, with the marks and records as they stood in it.
  // Nothing when there is nothing to undo (redo); a failure throws and changes nothing.
  struct Restored {
    std::string label;
    int page_count = 0;
  };
  std::optional<Restored> undo() { return restore(true); }
  std::optional<Restored> redo() { return restore(false); }
  const std::vector<UndoEntry>& undo_stack() const { return history_.undo_stack(); }
  // How many undo steps the history keeps.
  size_t history_limit() const { return history_.limit(); }
  const std::vector<UndoEntry>& redo_stack() const { return history_.redo_stack(); }

  // The renderer's reading of the work copy as it stands, opened at its first use after each
  // change. Only for the thread that edits: a RenderDocument serves one thread at a time.
  const RenderDocument& render_document();
  std::shared_ptr<const RenderDocument> shared_render_document();
  // The page as shown (visible box, rotation), read from that same document.
  PageDisplay page_display(int index);
  // How often the renderer opened the work copy for this session (its cache misses).
  size_t render_opens() const { return render_opens_; }

  // Opens the engine again on the work copy, after an edit that rewrote the file behind the
  // engine's back (a sanitize, a form filled and flattened). Returns the page count.
  int reopen_work();

  // Reads, and edits inside apply only.
  PDFBackend& backend() { return backend_; }
  const PDFBackend& backend() const { return backend_; }
  // The user's file, which Save writes; a Save As sets it once its file is written.
  const std::optional<std::string>& path() const { return path_; }
  const std::optional<std::string>& work() const { return work_; }
  // Edits, or pending marks, that no save has written yet.
  bool dirty() const { return dirty_; }
  const RedactionMarks& redactions() const { return redactions_; }
  const std::vector<TextObject>& text_objects() const { return text_objects_; }
  const std::string& session_dir() const { return session_dir_; }

  // The text operations: each is one undoable edit that writes `marks` and keeps the record
  // beside the snapshot, so Undo takes back both. Each reports what it changed, as apply does.
  // Places a new text box ("Text"); `marks` writes it on the record's page.
  PageChange place_text(const TextObject& record, const PageMarks& marks);
  // Gives the record at `index` the text `text` ("Edit Text"): the drawing of its old text leaves
  // the page, then `marks` covers and rewrites it.
  PageChange replace_text(size_t index, const std::string& text, const PageMarks& marks);
  // The text box under `p` on `page`, within TEXT_HIT_MARGIN; the last hit wins, so where
  // boxes overlap the one added most recently is taken.
  std::optional<size_t> text_record_at(int page, const PagePoint& p) const;

 private:
  std::optional<Restored> restore(bool undoing);
  void follow_change(const PageChange& change);
  void forget_unheld_mark_moves();
  // The work copy changed: its reading and anything drawn from it are out of date.
  void forget_rendering();

  std::string session_dir_;
  PDFBackend backend_;
  std::optional<std::string> path_;
  std::optional<std::string> work_;
  bool dirty_ = false;
  RedactionMarks redactions_;
  std::vector<TextObject> text_objects_;
  // The open document is signed and no edit has been allowed yet.
  std::optional<bool> signed_unconfirmed_;  // none until the first edit asks
  UndoHistory history_;
  // How an edit moved the pending marks is kept beside its snapshot, keyed by the snapshot's
  // file, so Undo and Redo move the marks with their pages.
  struct Followed {
    PageChange change;
    std::vector<PageRect> removed;  // the marks the change took away
  };
  std::map<std::string, Followed> followed_;
  // The text records as they stood in each held snapshot's state, keyed by its file.
  std::map<std::string, std::vector<TextObject>> text_states_;
  std::string last_checkpoint_;
  std::shared_ptr<const RenderDocument> rendered_;
  size_t render_opens_ = 0;
  // Page 0 as drawn during the open, until the view takes it or the document changes.
  struct FirstPage {
    double scale = 0;
    // None when the drawing ran out of the open's time.
    std::optional<RasterImage> image;
  };
  std::optional<FirstPage> first_page_;
  std::shared_ptr<void> open_reading_;
  // The worker that frees an open's reading; joined before the next one starts and with the
  // session, before anything else of it goes.
  std::jthread releasing_;
};

}  // namespace paperwren
